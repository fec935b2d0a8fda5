// The accounts flow: the add-account wizard's checks and steps, the password tried before it is
// saved, the list's tests and removal, and the Microsoft sign-in driven through a stand-in whose
// answers the test releases one by one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "harness.h"
#include "imap/imap.h"
#include "testing/servers.h"
#include "ui/ui.h"

namespace app {
namespace {

using namespace std::chrono_literals;

// signInStandIn answers Start and Finish only when the test has released an answer for that
// attempt, so the test decides the order in which old and new attempts report. It ignores
// cancellation on purpose: a stale answer must be dropped by the flow, not by luck.
class signInStandIn : public SignIn {
 public:
  std::string ClientID() override { return "client-1"; }
  // Start blocks until the test releases an answer for this attempt's number, so the test controls
  // whether an old or a new attempt reports first; answerStart and close wake it.
  base::Result<msauth::Code> Start(const base::Context&) override {
    std::unique_lock l(m);
    // Attempts are numbered under the lock by call order, starting at 1. A wizard opened a second
    // time therefore sends attempt 2, even when the first attempt never got an answer.
    int n = ++starts;
    // The predicate is checked before waiting, so an answer released before the call arrives is
    // still taken. Spurious wakeups go back to waiting.
    cv.wait(l, [&] { return closing || startAnswers.contains(n); });
    // This is reached only after close() with no answer given. The failure lets a blocked sign-in
    // task end, so TearDown's waitTasks can return.
    if (!startAnswers.contains(n)) return base::Fail("test: no answer");
    return startAnswers.at(n);
  }
  // Finish answers are keyed by the code's UserCode rather than by attempt number, so each attempt
  // is released through the code that its Start returned.
  base::Status Finish(const base::Context&, const msauth::Code& c, const std::string& user) override {
    std::unique_lock l(m);
    // The user is recorded before waiting, so the list also shows calls that are still blocked.
    finishedFor.push_back(user);
    cv.wait(l, [&] { return closing || finishAnswers.contains(c.UserCode); });
    if (!finishAnswers.contains(c.UserCode)) return base::Fail("test: no answer");
    return finishAnswers.at(c.UserCode);
  }
  // The test that removes a Microsoft account reads these records to see which users were
  // forgotten.
  void Forget(const std::string& user) override {
    std::lock_guard l(m);
    forgotten.push_back(user);
  }
  // Every unanswered call returns an error from now on.
  void close() {
    std::lock_guard l(m);
    closing = true;
    // Every blocked Start and Finish wakes, finds closing set, and returns its failure unless an
    // answer for it already exists.
    cv.notify_all();
  }
  void answerStart(int attempt, base::Result<msauth::Code> r) {
    std::lock_guard l(m);
    // std::map::emplace keeps an answer already given for the same attempt; a second answer for
    // that attempt is ignored.
    startAnswers.emplace(attempt, std::move(r));
    cv.notify_all();
  }
  // The code string must match the UserCode that an earlier answerStart handed out, or that Finish
  // keeps waiting.
  void answerFinish(const std::string& code, base::Status r) {
    std::lock_guard l(m);
    finishAnswers.emplace(code, std::move(r));
    cv.notify_all();
  }
  // m guards every field below it. The single cv serves both kinds of wait, so each release
  // notifies all waiters and each waiter rechecks its own condition.
  std::mutex m;
  std::condition_variable cv;
  // starts holds the number of Start calls so far, which is also the number of the latest attempt.
  int starts = 0;
  bool closing = false;
  std::map<int, base::Result<msauth::Code>> startAnswers;
  std::map<std::string, base::Status> finishAnswers;
  std::vector<std::string> finishedFor, forgotten;
};

// Builds a device code from the user code the test chooses; every code shares the same URL.
msauth::Code code(const std::string& c) { return msauth::Code{.UserCode = c, .URL = "https://login.example/device"}; }

class AccountsTest : public ::testing::Test {
 protected:
  // Each test starts on the PaperPro geometry at rotation 0, so the key and row rectangles the
  // helpers tap are laid out the same way every time.
  void SetUp() override { ui::SetupRot(ui::PaperPro, 0); }
  // No task may outlive its application: sign-ins still waiting are answered, then awaited.
  void TearDown() override {
    // Sign-ins still blocked are released first; otherwise waitTasks below would wait on them
    // forever. signIn is null in the test that runs without sign-in.
    if (signIn) signIn->close();
    // This waits on every application made during the test, including ones whose variable was
    // later pointed at a newer application.
    for (auto& a : apps) a->waitTasks();
  }

  // An application with these accounts whose checker answers from checkErr (ok when empty).
  App* make(std::vector<imap::Account> accounts = {}) {
    Config cfg = testConfig(dir.Path());
    // Saves go to the temporary folder, so tests can read accounts.txt back or check that it was
    // never written.
    cfg.AccountsPath = dir.File("accounts.txt");
    cfg.Accounts = std::move(accounts);
    // Check runs on background tasks, so its records are kept under cm. It reads checkErr at call
    // time, which means a change to checkErr also reaches applications made earlier.
    cfg.Check = [this](const base::Context&, const imap::Account& a) -> base::Status {
      std::lock_guard l(cm);
      checked.push_back(a);
      // An error whose text is empty counts as no error, so a default-constructed base::Error
      // means success.
      if (checkErr.text.empty()) return {};
      return std::unexpected(checkErr);
    };
    // CheckSend follows the same rules as Check, driven by sendErr and recorded in sendChecked.
    cfg.CheckSend = [this](const base::Context&, const imap::Account& a) -> base::Status {
      std::lock_guard l(cm);
      sendChecked.push_back(a);
      if (sendErr.text.empty()) return {};
      return std::unexpected(sendErr);
    };
    // Fetch records only the user and reports an empty success. Tests count the entries to see
    // which accounts were fetched.
    cfg.Fetch = [this](const base::Context&, const imap::Account& a, const std::string&, int,
                       const imap::Want&, const imap::Arrived&) -> std::pair<imap::Result, base::Status> {
      std::lock_guard l(cm);
      fetched.push_back(a.User);
      return {imap::Result{}, base::Ok()};
    };
    // A null signIn leaves the configuration without any sign-in.
    cfg.SignIn = signIn;
    // The fixture owns every application until teardown; the raw pointer returned stays valid for
    // the whole test.
    apps.push_back(New(&d, cfg));
    return apps.back().get();
  }

  static imap::Account acct(const std::string& name, const std::string& user) {
    return imap::Account{.Name = name, .Host = "imap.example.com", .User = user, .Pass = "pw"};
  }

  void tap(App& a, const ui::Rect& r) {
    ASSERT_FALSE(r.Empty());
    // Taps the centre of the rectangle: for X0 = 100 and X1 = 300, x is 200.
    a.Tap(base::Context::Background(), (r.X0 + r.X1) / 2, (r.Y0 + r.Y1) / 2);
  }
  // Types text on the add-account keyboard as a user would: letters on their layer, the digit
  // layer for symbols, back to letters afterwards.
  void type(App& a, const std::string& text) {
    // Each character gets up to three tries: find its key, otherwise tap a layer switch and look
    // again. For example, "@" on the letter layer fails the first try, taps Layer, and is found on
    // the second.
    for (char ch : text) {
      std::string s(1, ch);
      for (int tries = 0; tries < 3; tries++) {
        // Keys are matched by an output equal to the one-byte character, so accented letters
        // cannot be typed here; they need a held key (see TypingRules).
        const ui::Key* k = find(a, [&](const ui::Key& k) { return k.Out == s; });
        if (k) {
          tap(a, *k);
          break;
        }
        // Switch layer: shift for capitals, the digit layer for the rest.
        bool upper = ch >= 'A' && ch <= 'Z';
        const ui::Key* sw = find(a, [&](const ui::Key& k) {
          // For a lowercase letter, the Layer key or the "ABC" key both qualify, so from the digit
          // layer the "ABC" key leads back to letters. For a capital, Shift qualifies.
          return upper ? k.Act == ui::KeyAct::Shift || k.Label == "ABC" : k.Act == ui::KeyAct::Layer || k.Label == "ABC";
        });
        ASSERT_NE(sw, nullptr) << "no way to type " << s;
        tap(a, *sw);
      }
    }
  }
  const ui::Key* find(App& a, const std::function<bool(const ui::Key&)>& want) {
    // The app lock is taken for the search, so this must be called without holding it.
    absl::MutexLock l(&a.mu);
    // Keys are searched in layout order and the first match wins.
    for (const ui::Key& k : a.ac.flay.Keys)
      if (want(k)) return &k;
    return nullptr;
  }
  void tapKey(App& a, ui::KeyAct act) {
    const ui::Key* k = find(a, [&](const ui::Key& k) { return k.Act == act; });
    ASSERT_NE(k, nullptr) << static_cast<int>(act);
    tap(a, *k);
  }
  // The Action rectangle of the field layout moves the wizard to its next step or saves.
  void nextStep(App& a) { tap(a, a.ac.flay.Action); }

  // Opens the wizard from the list and types an address, then NEXT.
  void enterAddress(App& a, const std::string& address) {
    {
      absl::MutexLock l(&a.mu);
      // startAdd is called directly under the lock. The lock is then released, because every tap
      // in type and nextStep takes it itself.
      a.startAdd();
    }
    type(a, address);
    nextStep(a);
  }

  // Adds mira@studio.example with the incoming server as guessed, the sending server send and
  // the password "pw".
  void addUnknown(App& a, const std::string& send) {
    enterAddress(a, "mira@studio.example");
    // NEXT with nothing changed accepts the guessed incoming server.
    nextStep(a);
    {
      absl::MutexLock l(&a.mu);
      // The sending server is set directly, so text with a port can be given without using the
      // keyboard.
      a.ac.send = send;
    }
    nextStep(a);
    type(a, "pw");
    // NEXT on the password step starts the check in the background; waitTasks waits for its
    // result.
    nextStep(a);
    a.waitTasks();
  }

  // Polls until cond holds under the lock.
  bool eventually(App& a, const std::function<bool()>& cond) {
    // Polls at most 500 times, 10 ms apart, which is about five seconds. cond runs under the lock
    // so it can read app state; the sleep happens outside the lock so tasks can progress.
    for (int i = 0; i < 500; i++) {
      {
        absl::MutexLock l(&a.mu);
        if (cond()) return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  std::string fileText(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  testkit::TempDir dir;
  capableDisplay d;
  std::vector<std::unique_ptr<App>> apps;  // kept until every task has ended
  // cm guards checked, sendChecked and fetched, which are written from background tasks. Tests
  // read them without the lock only after waitTasks.
  std::mutex cm;
  base::Error checkErr, sendErr;
  std::vector<imap::Account> checked, sendChecked;
  std::vector<std::string> fetched;
  // Each test gets a fresh signInStandIn, so attempt numbers restart at 1.
  std::shared_ptr<signInStandIn> signIn = std::make_shared<signInStandIn>();
};

TEST_F(AccountsTest, AddressStep) {
  struct Case {
    const char* typed;
    Mode then;
    const char* err;
  };
  const Case cases[] = {
      {"  mira@example.org  ", Mode::AddServer, ""},
      {"MIRA@Old.Example", Mode::AddEmail, "That address is already set up on this tablet."},
      {"mira@example", Mode::AddEmail, "That does not look like an email address yet."},
      {"@example.org", Mode::AddEmail, "That does not look like an email address yet."},
      {"ann@gmail.com", Mode::AddPass, ""},
      {"ann@hotmail.com", Mode::SignIn, ""},
  };
  for (const auto& c : cases) {
    // A new application per case keeps mode and error from carrying over between cases.
    auto a = make({acct("Old", "mira@old.example")});
    {
      absl::MutexLock l(&a->mu);
      a->startAdd();
      a->ac.email = c.typed;  // spaces cannot be typed on the address keyboard
    }
    nextStep(*a);
    absl::MutexLock l(&a->mu);
    EXPECT_EQ(a->mode(), c.then) << c.typed;
    EXPECT_EQ(a->ac.err, c.err) << c.typed;
    // A case that reached sign-in leaves it. Its task stays blocked in Start until TearDown closes
    // signIn.
    if (a->mode() == Mode::SignIn) a->abandonSignIn();
  }
  auto a = make();
  enterAddress(*a, "  mira@example.org  ");
  absl::MutexLock l(&a->mu);
  EXPECT_EQ(a->ac.email, "mira@example.org");  // kept trimmed
}

TEST_F(AccountsTest, HotmailWithoutClientIDExplainsTheRegistration) {
  // Without a sign-in, a Microsoft address stops at the address step and explains instead of
  // opening the sign-in screen.
  signIn = nullptr;
  auto a = make();
  enterAddress(*a, "ann@hotmail.com");
  absl::MutexLock l(&a->mu);
  EXPECT_EQ(a->mode(), Mode::AddEmail);
  EXPECT_TRUE(a->ac.err.starts_with("Hotmail and Outlook.com need a one-time Microsoft app registration"));
}

TEST(TabName, ByProviderElseByDomain) {
  const std::vector<imap::Account> none, gmail = {{.Name = "Gmail"}};
  auto name = [](const std::vector<imap::Account>& have, const std::string& address) {
    // The first element of ProviderFor's result is the provider name that tabName receives.
    return tabName(have, imap::ProviderFor(address).first, address);
  };
  EXPECT_EQ(name(none, "ann@icloud.com"), "iCloud");
  EXPECT_EQ(name(none, "ann@gmail.com"), "Gmail");
  EXPECT_EQ(name(none, "ann@mail.com"), "mail.com");  // the provider's own spelling
  // An unknown domain is named from its first label with a capital letter.
  EXPECT_EQ(name(none, "mira@penwick.example"), "Penwick");
  // With a "Gmail" tab already present, the local part of the address is used.
  EXPECT_EQ(name(gmail, "bob@gmail.com"), "bob");  // the provider's name is taken
}

TEST_F(AccountsTest, UnknownProviderGoesThroughTheServerStepAndKeepsWhatWasTyped) {
  auto a = make();
  enterAddress(*a, "mira@studio.example");
  {
    absl::MutexLock l(&a->mu);
    ASSERT_EQ(a->mode(), Mode::AddServer);
    // The incoming server is guessed as "imap." followed by the domain.
    EXPECT_EQ(a->ac.server, "imap.studio.example");
    // Fast display mode is on during the wizard; it is off again once the account is saved (see
    // the check near d.fastOn below).
    EXPECT_TRUE(d.fastOn());
  }
  // Clear empties the guessed text so the typed server replaces it instead of being appended to
  // it.
  tapKey(*a, ui::KeyAct::Clear);
  type(*a, "Mail.Studio.Example:993");
  nextStep(*a);
  {
    absl::MutexLock l(&a->mu);
    ASSERT_EQ(a->mode(), Mode::AddSend);
    EXPECT_EQ(a->ac.server, "mail.studio.example:993");  // lower-cased
    EXPECT_EQ(a->ac.send, "smtp.studio.example");        // guessed from the address
    // For an unknown provider the steps are numbered address 1, incoming server 2, sending server
    // 3, password 4.
    EXPECT_EQ(a->fieldView().Step, "STEP 3");
    // The server advice was the step before; this one is about the password only.
    EXPECT_EQ(a->fieldView().Help.find("IMAP server"), std::string::npos) << a->fieldView().Help;
  }
  tapKey(*a, ui::KeyAct::Clear);
  type(*a, "Out.Studio.Example:465");
  nextStep(*a);
  {
    absl::MutexLock l(&a->mu);
    ASSERT_EQ(a->mode(), Mode::AddPass);
    EXPECT_EQ(a->ac.send, "out.studio.example:465");
    EXPECT_EQ(a->fieldView().Step, "STEP 4");
  }
  // BACK walks the steps in reverse, one per tap.
  tap(*a, a->ac.flay.Back);
  EXPECT_EQ(a->mode(), Mode::AddSend);
  tap(*a, a->ac.flay.Back);
  EXPECT_EQ(a->mode(), Mode::AddServer);
  tap(*a, a->ac.flay.Back);
  EXPECT_EQ(a->mode(), Mode::AddEmail);
  // Two NEXT taps from the address step return to the sending step. The servers typed before are
  // kept rather than guessed again from the address.
  nextStep(*a);
  nextStep(*a);
  absl::MutexLock l(&a->mu);
  EXPECT_EQ(a->ac.server, "mail.studio.example:993");
  EXPECT_EQ(a->ac.send, "out.studio.example:465");
}

TEST_F(AccountsTest, AnIncomingServerTheSendingTableKnowsSkipsTheSendingStep) {
  auto a = make();
  enterAddress(*a, "mira@comcast.example");
  {
    absl::MutexLock l(&a->mu);
    // imap.comcast.net is a server the sending table knows, so the send step is skipped and the
    // password becomes step 3.
    a->ac.server = "imap.comcast.net";
  }
  nextStep(*a);
  type(*a, "pw");
  {
    absl::MutexLock l(&a->mu);
    ASSERT_EQ(a->mode(), Mode::AddPass);
    EXPECT_EQ(a->fieldView().Step, "STEP 3");
  }
  // BACK from the password step also skips the send step on the way back.
  tap(*a, a->ac.flay.Back);
  EXPECT_EQ(a->mode(), Mode::AddServer);
  // The password typed earlier is still there, so the second NEXT saves. No SMTP is stored and
  // CheckSend is never called.
  nextStep(*a);
  nextStep(*a);
  a->waitTasks();
  absl::MutexLock l(&a->mu);
  ASSERT_EQ(a->cfg.Accounts.size(), 1u);
  EXPECT_EQ(a->cfg.Accounts[0].SMTP, "");  // the provider's own server, from the table
  EXPECT_TRUE(sendChecked.empty());
}

TEST_F(AccountsTest, AnOwnSendingServerMustTakeTheSignInToo) {
  // Refused where mail comes in: the sending server is not tried, and the words say which one.
  checkErr = base::Error{"sign-in refused (NO)", base::ErrorKind::SignInRefused};
  auto a = make();
  // Three applications run in turn in this test, each seeing checkErr and sendErr as they are set
  // just before it is made.
  addUnknown(*a, "smtp.studio.example");
  {
    absl::MutexLock l(&a->mu);
    EXPECT_EQ(a->ac.err, "Could not sign in to the incoming mail server (IMAP): the server did not accept the "
                         "address and password. Many providers want an app password here, not your normal one.");
    EXPECT_TRUE(sendChecked.empty());
    EXPECT_TRUE(a->cfg.Accounts.empty());
  }
  // Taken there, refused where replies leave: nothing is saved either.
  checkErr = {};
  // ConnectionRefused is worded as "no answer from the server".
  sendErr = base::Error{"dial: connection refused", base::ErrorKind::ConnectionRefused};
  a = make();
  addUnknown(*a, "smtp.studio.example");
  {
    absl::MutexLock l(&a->mu);
    EXPECT_EQ(a->mode(), Mode::AddPass);
    EXPECT_EQ(a->ac.err, "Could not sign in to the sending mail server (SMTP): no answer from the server. Check "
                         "the Wi-Fi and the server name.");
    ASSERT_EQ(sendChecked.size(), 1u);
    // A sending server typed without a port is tried on 587.
    EXPECT_EQ(sendChecked[0].SMTP, "smtp.studio.example:587");
    EXPECT_TRUE(a->cfg.Accounts.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.File("accounts.txt")));
  }
  // Both take it: saved with its sending server, whose port says its TLS.
  sendErr = {};
  a = make();
  addUnknown(*a, "smtp.studio.example:465");
  absl::MutexLock l(&a->mu);
  ASSERT_EQ(a->cfg.Accounts.size(), 1u);
  EXPECT_EQ(a->cfg.Accounts[0].SMTP, "smtp.studio.example:465");
  // The saved line ends with user, password and sending server, separated by " | ".
  EXPECT_NE(fileText(dir.File("accounts.txt")).find("mira@studio.example | pw | smtp.studio.example:465\n"),
            std::string::npos)
      << fileText(dir.File("accounts.txt"));
  // Testing it from the list tries both servers again and names the one that failed.
  sendErr = base::Error{"sign-in refused (535)", base::ErrorKind::SignInRefused};
  // The lock taken at the MutexLock above is dropped for the tap, because Tap takes it itself, and
  // retaken afterwards so that the MutexLock's release at scope end stays balanced.
  a->openAccounts();
  a->mu.Unlock();
  // A tap on a row tests that account against both servers. sendErr was changed after this
  // application was made, and it still applies because the checker reads it at call time.
  tap(*a, a->ac.lay.Rows[0]);
  a->waitTasks();
  a->mu.Lock();
  EXPECT_TRUE(a->ac.result["mira@studio.example"].starts_with("Problem at the sending mail server (SMTP): "))
      << a->ac.result["mira@studio.example"];
}

TEST_F(AccountsTest, ServerStepsRefuseWhatIsNoServer) {
  const std::string name = "Type the server's name, for example ";
  const std::string port = "The port after the : must be a number, such as 993 or 587.";
  struct Case {
    const char* typed;
    bool isName;  // refused as a name (else for its port)
  };
  // ":993" has no name, so it is refused as a name. Ports must be numbers from 1 to 65535, so 0,
  // 65536 and a number too large for any integer are all refused for the port.
  const Case cases[] = {
      {"imap", true},      {"imap example.com", true}, {"imap.example.com/x", true},
      {"me@imap.example.com", true}, {"", true}, {"a|b.c", true}, {":993", true},
      {"mail.example.com:", false}, {"mail.example.com:0", false}, {"mail.example.com:65536", false},
      {"mail.example.com:99999999999", false}, {"mail.example.com:smtp", false},
  };
  for (const auto& c : cases) {
    for (Mode step : {Mode::AddServer, Mode::AddSend}) {
      auto a = make();
      enterAddress(*a, "mira@studio.example");
      // NEXT on the incoming step accepts the guess and reaches the sending step.
      if (step == Mode::AddSend) nextStep(*a);
      absl::MutexLock l(&a->mu);
      ASSERT_EQ(a->mode(), step);
      (step == Mode::AddServer ? a->ac.server : a->ac.send) = c.typed;
      // The lock is released around the tap and retaken, as in the test above.
      a->mu.Unlock();
      nextStep(*a);
      a->mu.Lock();
      EXPECT_EQ(a->mode(), step) << c.typed;
      // The name error offers the example server that matches the step.
      const std::string example = step == Mode::AddServer ? "imap.example.com." : "smtp.example.com.";
      EXPECT_EQ(a->ac.err, c.isName ? name + example : port) << c.typed;
    }
  }
}

TEST_F(AccountsTest, PasswordStepRefusesPasswordsItCannotKeep) {
  struct Case {
    const char* pass;
    const char* err;
  };
  // A password made only of spaces counts as empty.
  const Case cases[] = {
      {"   ", "Type the password first."},
      {"", "Type the password first."},
      {"ab|cd", "Passwords with the | character cannot be used here. Make an app password instead."},
      // accounts.txt would keep it trimmed: it would sign in now and fail after the next start.
      {" abcd", "Passwords that begin or end with a space cannot be used here. Make an app password instead."},
      {"abcd ", "Passwords that begin or end with a space cannot be used here. Make an app password instead."},
  };
  for (const auto& c : cases) {
    auto a = make();
    // Fastmail is a known provider, so the address leads straight to the password step.
    enterAddress(*a, "mira@fastmail.com");
    {
      absl::MutexLock l(&a->mu);
      a->ac.pass = c.pass;
    }
    nextStep(*a);
    // waitTasks makes sure that a check started by mistake would already show up in checked.
    a->waitTasks();
    absl::MutexLock l(&a->mu);
    EXPECT_EQ(a->ac.err, c.err) << c.pass;
    EXPECT_TRUE(checked.empty()) << c.pass;
  }
}

TEST_F(AccountsTest, GmailSkipsTheServerAndDropsTheSpacesOfItsAppPassword) {
  auto a = make();
  enterAddress(*a, "ann@gmail.com");
  {
    absl::MutexLock l(&a->mu);
    ASSERT_EQ(a->mode(), Mode::AddPass);
    EXPECT_EQ(a->fieldView().Step, "STEP 2");
    // For Gmail the spaces inside the password are dropped. For Fastmail they are kept, as "Secret
    // 9" shows below.
    a->ac.pass = "abcd efgh ijkl mnop";
  }
  nextStep(*a);
  a->waitTasks();
  ASSERT_EQ(checked.size(), 1u);
  EXPECT_EQ(checked[0].Pass, "abcdefghijklmnop");
  EXPECT_EQ(checked[0].Host, "imap.gmail.com");
  EXPECT_EQ(checked[0].Name, "Gmail");
  // After saving, the wizard ends on the accounts list, and BACK from there leads to the inbox.
  tap(*a, a->ac.lay.Back);  // from the list back to the inbox
  EXPECT_EQ(a->mode(), Mode::Inbox);
}

TEST_F(AccountsTest, WrongPasswordSaysSoAndSavesNothing) {
  checkErr = base::Error{"sign-in refused (NO [AUTHENTICATIONFAILED] Authentication failed.)", base::ErrorKind::SignInRefused};
  auto a = make();
  enterAddress(*a, "mira@fastmail.com");
  type(*a, "wrong");
  nextStep(*a);
  a->waitTasks();
  absl::MutexLock l(&a->mu);
  EXPECT_EQ(a->mode(), Mode::AddPass);
  // busy is cleared once the check has failed, so the keyboard takes input again.
  EXPECT_FALSE(a->ac.busy);
  EXPECT_EQ(a->ac.err,
            "Could not sign in: the server did not accept the address and password. Many providers want an app "
            "password here, not your normal one.");
  EXPECT_TRUE(a->cfg.Accounts.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.File("accounts.txt")));
}

TEST_F(AccountsTest, RightPasswordSavesTheAccountShowsItsTabAndFetches) {
  auto a = make({acct("Fastmail", "old@fastmail.com")});
  enterAddress(*a, "mira@fastmail.com");
  type(*a, "Secret 9");
  nextStep(*a);
  a->waitTasks();
  absl::MutexLock l(&a->mu);
  EXPECT_EQ(a->mode(), Mode::Accounts);
  ASSERT_EQ(a->cfg.Accounts.size(), 2u);
  // The new account takes the name of its local part, because the provider's name is already used
  // by the existing tab.
  EXPECT_EQ(a->cfg.Accounts[1].Name, "mira");  // "Fastmail" is taken
  EXPECT_EQ(a->cfg.Accounts[1].Pass, "Secret 9");
  // The new account's tab, index 1, is selected, and pages gains an entry for it.
  EXPECT_EQ(a->tab, 1);
  EXPECT_EQ(a->pages.size(), 2u);
  EXPECT_EQ(a->ac.note, "Added mira@fastmail.com. Its mail is being fetched now.");
  EXPECT_FALSE(d.fastOn());
  struct stat s{};
  ASSERT_EQ(stat(dir.File("accounts.txt").c_str(), &s), 0);
  // Only the owner may read and write the file, since it holds passwords.
  EXPECT_EQ(s.st_mode & 0777, 0600);
  EXPECT_EQ(imap::LoadAccounts(dir.File("accounts.txt")), a->cfg.Accounts);
  EXPECT_EQ(fetched.size(), 2u);  // the check after adding covers every account
}

TEST_F(AccountsTest, TheFirstAccountKeepsOnePageEntry) {
  auto a = make();
  enterAddress(*a, "mira@fastmail.com");
  type(*a, "pw");
  nextStep(*a);
  a->waitTasks();
  absl::MutexLock l(&a->mu);
  EXPECT_EQ(a->cfg.Accounts.size(), 1u);
  // An application made with no accounts already has the single page entry {0}, so the first
  // account reuses it instead of adding a second.
  EXPECT_EQ(a->pages, std::vector<int>{0});
}

TEST_F(AccountsTest, FailedSaveKeepsTheAccountAndSaysSo) {
  auto a = make();
  // The folder "missing" does not exist, so saving fails while the account stays in memory.
  a->cfg.AccountsPath = dir.File("missing/accounts.txt");
  enterAddress(*a, "mira@fastmail.com");
  type(*a, "pw");
  nextStep(*a);
  a->waitTasks();
  absl::MutexLock l(&a->mu);
  EXPECT_EQ(a->cfg.Accounts.size(), 1u);
  EXPECT_TRUE(a->ac.note.starts_with("Added mira@fastmail.com for now, but it could not be saved for next time: "))
      << a->ac.note;
}

TEST_F(AccountsTest, TypingRules) {
  auto a = make();
  {
    absl::MutexLock l(&a->mu);
    a->startAdd();
  }
  // After Shift, type finds "A" at once. The layer falls back to 0 after that one capital.
  tapKey(*a, ui::KeyAct::Shift);
  type(*a, "A");
  {
    absl::MutexLock l(&a->mu);
    EXPECT_EQ(a->ac.email, "A");
    EXPECT_EQ(a->ac.layer, 0);  // one capital, then lower case again
    // "mü" is set directly because the keyboard has no ü key.
    a->ac.email = "mü";
    a->ac.err = "old";
  }
  // Del removes the last UTF-8 character: the two bytes of ü, leaving "m". It also clears the old
  // error.
  tapKey(*a, ui::KeyAct::Del);
  {
    absl::MutexLock l(&a->mu);
    EXPECT_EQ(a->ac.email, "m");  // a whole character, not a byte
    EXPECT_EQ(a->ac.err, "");
  }
  // A held letter opens the accents, as on the typed reply.
  type(*a, "e");
  const ui::Key* e = find(*a, [](const ui::Key& k) { return k.Out == "e"; });
  ASSERT_NE(e, nullptr);
  // The hold lands just inside the e key's top-left corner.
  a->Hold(e->X0 + 1, e->Y0 + 1);
  const ui::Key* acute = find(*a, [](const ui::Key& k) { return k.Out == "\xC3\xA9"; });
  ASSERT_NE(acute, nullptr);
  // The accented key takes the place of the e typed just before it, leaving "m" followed by the
  // accented letter.
  tap(*a, *acute);
  tapKey(*a, ui::KeyAct::Layer);
  {
    absl::MutexLock l(&a->mu);
    EXPECT_EQ(a->ac.email, "m\xC3\xA9");
    EXPECT_EQ(a->ac.layer, 0);
    a->ac.email = std::string(199, 'x');
  }
  // The address holds at most 200 bytes: from 199, "y" fits and "z" is dropped.
  type(*a, "yz");
  {
    absl::MutexLock l(&a->mu);
    EXPECT_EQ(a->ac.email.size(), 200u);
    const ui::Key& k = a->ac.flay.Keys[0];
    EXPECT_TRUE(a->fieldKeyAt(k.X0 + 1, k.Y0 + 1));
    // y = 300 is not on a key.
    EXPECT_FALSE(a->fieldKeyAt(k.X0 + 1, 300));
    a->ac.busy = true;
    EXPECT_FALSE(a->fieldKeyAt(k.X0 + 1, k.Y0 + 1));  // nothing types while a check runs
  }
}

TEST_F(AccountsTest, TheSixthAccountHidesAdd) {
  std::vector<imap::Account> five;
  for (int i = 0; i < 5; i++) five.push_back(acct("A" + std::to_string(i), "a" + std::to_string(i) + "@x.org"));
  // Five accounts still show Add. The sixth, pushed along with its page entry so that pages
  // matches the account count, hides it; removing one shows it again.
  auto a = make(five);
  absl::MutexLock l(&a->mu);
  a->openAccounts();
  EXPECT_FALSE(a->ac.lay.Add.Empty());
  a->cfg.Accounts.push_back(acct("F", "f@x.org"));
  a->pages.push_back(0);
  a->draw();
  EXPECT_TRUE(a->ac.lay.Add.Empty());
  a->remove(0);
  a->draw();
  EXPECT_FALSE(a->ac.lay.Add.Empty());
}

TEST_F(AccountsTest, RemoveAsksFirstAndForgetsTheAccount) {
  auto a = make({acct("A", "a@x.org"), acct("B", "b@x.org"), acct("C", "c@x.org")});
  {
    absl::MutexLock l(&a->mu);
    // Two of B's boxes are keyed by its address; the third belongs to an address that only begins
    // the same way and must survive.
    a->st.Boxes[boxKey("b@x.org", "")] = box{};
    a->st.Boxes[boxKey("b@x.org", "Archive")] = box{};
    a->st.Boxes[boxKey("b@x.orgy", "")] = box{};  // another address that merely begins alike
    a->st.Labels["b@x.org"] = {};
    a->tab = 2;
    a->openAccounts();
  }
  // The first tap on a remove button only asks, and confirm holds the row being asked about.
  tap(*a, a->ac.lay.Remove[0]);
  EXPECT_EQ(a->ac.confirm, 0);
  tap(*a, a->ac.lay.Remove[1]);  // the question moves to the other account
  EXPECT_EQ(a->ac.confirm, 1);
  // A tap below the Add button, at x = 5, cancels the question.
  a->Tap(base::Context::Background(), 5, a->ac.lay.Add.Y1 + 200);  // elsewhere: cancelled
  EXPECT_EQ(a->ac.confirm, -1);
  // Two taps on the same row's remove button confirm: the first asks, the second removes.
  tap(*a, a->ac.lay.Remove[1]);
  tap(*a, a->ac.lay.Remove[1]);
  absl::MutexLock l(&a->mu);
  ASSERT_EQ(a->cfg.Accounts.size(), 2u);
  EXPECT_EQ(a->cfg.Accounts[1].User, "c@x.org");
  // Before removal tab 2 showed C; after B is gone, C is at index 1.
  EXPECT_EQ(a->tab, 1);  // still on C
  EXPECT_EQ(a->pages.size(), 2u);
  EXPECT_EQ(a->st.Boxes.size(), 1u);
  EXPECT_TRUE(a->st.Boxes.contains(boxKey("b@x.orgy", "")));
  EXPECT_FALSE(a->st.Labels.contains("b@x.org"));
  EXPECT_EQ(a->ac.note, "Removed b@x.org from this tablet. Nothing was changed in the account itself.");
  EXPECT_EQ(imap::LoadAccounts(dir.File("accounts.txt")), a->cfg.Accounts);
}

// RENAME A TAB, a tap on the account, the name typed: the tab and accounts.txt both take it.
TEST_F(AccountsTest, RenamingATabKeepsTheNameInTheAccountsFile) {
  auto a = make({acct("A", "a@x.org"), acct("B", "mira@icloud.com")});
  {
    absl::MutexLock l(&a->mu);
    a->openAccounts();
  }
  tap(*a, a->ac.lay.Rename);
  // Tapping elsewhere ends the choice of a row without opening a name.
  a->Tap(base::Context::Background(), 5, a->ac.lay.Add.Y1 + 200);  // elsewhere: no choice made
  EXPECT_FALSE(a->ac.renaming);
  EXPECT_EQ(a->mode(), Mode::Accounts);
  tap(*a, a->ac.lay.Rename);
  EXPECT_TRUE(a->ac.renaming);
  // While renaming is on, a row tap picks the account to rename instead of testing it.
  tap(*a, a->ac.lay.Rows[1]);
  ASSERT_EQ(a->mode(), Mode::RenameTab);
  EXPECT_TRUE(checked.empty());  // the tap chose the account; it did not test it
  EXPECT_EQ(a->ac.name, "B");    // the name it has, to change
  tapKey(*a, ui::KeyAct::Clear);
  type(*a, "Family");
  nextStep(*a);
  {
    absl::MutexLock l(&a->mu);
    EXPECT_EQ(a->mode(), Mode::Accounts);
    EXPECT_EQ(a->cfg.Accounts[1].Name, "Family");
    EXPECT_EQ(a->inboxView().Accounts, (std::vector<std::string>{"A", "Family"}));
    EXPECT_EQ(a->ac.note, "The tab of mira@icloud.com is now named Family.");
    EXPECT_EQ(imap::LoadAccounts(dir.File("accounts.txt")), a->cfg.Accounts);
  }

  struct Case {
    std::string typed;
    std::string name;  // what the tab is called after SAVE
    std::string err;   // "" when the name is kept
  };
  // The name is trimmed and non-Latin text is kept. A refused name keeps the previous one in
  // memory and in the file and stays on the rename screen. An empty name falls back to the
  // provider's name.
  const Case cases[] = {
      {"  Νίκος & Anna  ", "Νίκος & Anna", ""},
      {"Home | Work", "Νίκος & Anna", "A tab's name cannot hold the | character."},
      {"# old", "Νίκος & Anna", "A tab's name cannot begin with #."},
      {" ", "iCloud", ""},  // empty: the name a new account of its provider gets
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    {
      absl::MutexLock l(&a->mu);
      // startRename is called again for each case, because a refused case stays on the rename
      // screen.
      a->startRename(1);
      a->ac.name = c.typed;
    }
    nextStep(*a);
    absl::MutexLock l(&a->mu);
    EXPECT_EQ(a->ac.err, c.err);
    EXPECT_EQ(a->mode(), c.err.empty() ? Mode::Accounts : Mode::RenameTab);
    EXPECT_EQ(a->cfg.Accounts[1].Name, c.name);
    EXPECT_EQ(imap::LoadAccounts(dir.File("accounts.txt"))[1].Name, c.name);
  }
  // BACK leaves the name as it was.
  {
    absl::MutexLock l(&a->mu);
    // BACK below leaves the screen with the typed "Other" thrown away.
    a->startRename(0);
    a->ac.name = "Other";
  }
  tap(*a, a->ac.flay.Back);
  absl::MutexLock l(&a->mu);
  EXPECT_EQ(a->mode(), Mode::Accounts);
  EXPECT_EQ(a->cfg.Accounts[0].Name, "A");
}

TEST_F(AccountsTest, WithOneAccountRenameOpensItsNameAtOnce) {
  auto a = make({acct("Home", "mira@penwick.example")});
  {
    absl::MutexLock l(&a->mu);
    a->openAccounts();
  }
  // With a single account, Rename opens its name directly without asking which row.
  tap(*a, a->ac.lay.Rename);
  absl::MutexLock l(&a->mu);
  EXPECT_EQ(a->mode(), Mode::RenameTab);
  EXPECT_EQ(a->ac.renameUser, "mira@penwick.example");
  // The default named in the help comes from the domain, as in tabName.
  EXPECT_EQ(a->renameView().Help,
            "The name on the account's tab in the inbox. Leave it empty for the usual name, Penwick.");
}

TEST_F(AccountsTest, TabAfterRemoval) {
  struct Case {
    int tab, removed, then;
  };
  // Each case is {tab, removed, then}. Removing an account before the shown tab shifts it down (2,
  // 0 gives 1). Removing the shown tab moves to the one before it (1, 1 gives 0). Removing a later
  // account leaves the tab alone (0, 2 gives 0).
  const Case cases[] = {{0, 0, 0}, {2, 0, 1}, {1, 1, 0}, {0, 2, 0}};
  for (const auto& c : cases) {
    auto a = make({acct("A", "a@x.org"), acct("B", "b@x.org"), acct("C", "c@x.org")});
    absl::MutexLock l(&a->mu);
    a->tab = c.tab;
    a->openAccounts();
    a->remove(c.removed);
    EXPECT_EQ(a->tab, c.then) << c.tab << " " << c.removed;
  }
  auto a = make({acct("A", "a@x.org")});
  absl::MutexLock l(&a->mu);
  // Removing the last account leaves pages at {0}, the same as an application made with no
  // accounts.
  a->remove(0);
  EXPECT_EQ(a->pages, std::vector<int>{0});
}

TEST_F(AccountsTest, TestingAnAccountShowsItsResult) {
  auto a = make({acct("A", "A@x.org"), acct("B", "b@x.org")});
  {
    absl::MutexLock l(&a->mu);
    a->openAccounts();
  }
  tap(*a, a->ac.lay.Rows[0]);
  a->waitTasks();
  // This error is set between the two taps, so only the second account fails.
  checkErr = base::Error{"unexpected greeting: * BYE"};
  tap(*a, a->ac.lay.Rows[1]);
  a->waitTasks();
  absl::MutexLock l(&a->mu);
  EXPECT_EQ(a->ac.result["a@x.org"], "Works: signed in just now.");
  EXPECT_FALSE(a->ac.bad["a@x.org"]);
  EXPECT_EQ(a->ac.result["b@x.org"], "Problem: unexpected greeting: * BYE");
  EXPECT_TRUE(a->ac.bad["b@x.org"]);
}

TEST_F(AccountsTest, SignInShowsTheCodeThenAddsTheAccount) {
  auto a = make();
  enterAddress(*a, "ann@outlook.com");
  {
    absl::MutexLock l(&a->mu);
    EXPECT_EQ(a->mode(), Mode::SignIn);
    EXPECT_EQ(a->ac.status, "Asking Microsoft for a code...");
  }
  // This releases the first attempt. The code appears on screen only after Start has answered.
  signIn->answerStart(1, code("ABC-1"));
  ASSERT_TRUE(eventually(*a, [&] { return a->ac.code == "ABC-1"; }));
  EXPECT_EQ(a->ac.status, "Waiting for you to approve. This screen moves on by itself.");
  // Finishing with success saves the account with the sign-in's client ID and fetches only that
  // account.
  signIn->answerFinish("ABC-1", base::Ok());
  a->waitTasks();
  absl::MutexLock l(&a->mu);
  EXPECT_EQ(a->mode(), Mode::Accounts);
  ASSERT_EQ(a->cfg.Accounts.size(), 1u);
  EXPECT_EQ(a->cfg.Accounts[0].ClientID, "client-1");
  EXPECT_EQ(a->cfg.Accounts[0].Name, "Outlook");
  // The saved line runs from the tab name to the end of the file: name, provider, user and client
  // ID.
  EXPECT_EQ(fileText(dir.File("accounts.txt")).substr(fileText(dir.File("accounts.txt")).find("Outlook |")),
            "Outlook | outlook | ann@outlook.com | client-1\n");
  EXPECT_EQ(fetched, std::vector<std::string>{"ann@outlook.com"});
}

TEST_F(AccountsTest, AnAbandonedSignInNeverShowsItsCodeOrError) {
  auto a = make();
  enterAddress(*a, "ann@outlook.com");
  // The first attempt stays blocked in Start: signInStandIn ignores cancellation, so the flow
  // itself must drop anything that attempt reports later.
  tap(*a, a->ac.slay.Back);  // "< CANCEL"
  EXPECT_EQ(a->mode(), Mode::Accounts);
  // This second opening is attempt 2.
  enterAddress(*a, "ann@outlook.com");  // a second attempt
  signIn->answerStart(2, code("NEW-2"));
  ASSERT_TRUE(eventually(*a, [&] { return a->ac.code == "NEW-2"; }));
  // The first attempt now answers late, with its own code followed by a failure.
  signIn->answerStart(1, code("OLD-1"));
  signIn->answerFinish("OLD-1", base::Fail("the code expired before it was entered"));
  // A fixed pause gives the stale attempt time to report. waitTasks cannot be used, because
  // attempt 2 is still blocked in Finish.
  std::this_thread::sleep_for(100ms);
  {
    absl::MutexLock l(&a->mu);
    EXPECT_EQ(a->ac.code, "NEW-2");
    EXPECT_FALSE(a->ac.signBad);
    EXPECT_EQ(a->ac.status, "Waiting for you to approve. This screen moves on by itself.");
  }
  signIn->answerFinish("NEW-2", base::Fail("the sign-in was declined"));
  a->waitTasks();
  absl::MutexLock l(&a->mu);
  EXPECT_TRUE(a->ac.signBad);
  EXPECT_EQ(a->ac.status, "Not signed in: the sign-in was declined");
  EXPECT_TRUE(a->cfg.Accounts.empty());
}

TEST_F(AccountsTest, MultiTapLeavesAndStalesTheSignIn) {
  auto a = make();
  enterAddress(*a, "ann@live.com");
  // A multi-finger tap leaves sign-in for the inbox and stales the attempt. Its later success,
  // released below, must add nothing.
  a->MultiTap();
  EXPECT_EQ(a->mode(), Mode::Inbox);
  signIn->answerStart(1, code("X"));
  signIn->answerFinish("X", base::Ok());
  a->waitTasks();
  absl::MutexLock l(&a->mu);
  EXPECT_TRUE(a->cfg.Accounts.empty());
  EXPECT_EQ(a->mode(), Mode::Inbox);
}

TEST_F(AccountsTest, TestingAMicrosoftAccountWithoutTokenSignsInAgain) {
  imap::Account ms{.Name = "Hotmail", .Host = "outlook.office365.com", .User = "ann@hotmail.com", .ClientID = "client-1"};
  // NotSignedIn from the check makes testing this row start a new sign-in for the account.
  checkErr = base::Error{"not signed in", base::ErrorKind::NotSignedIn};
  auto a = make({ms});
  {
    absl::MutexLock l(&a->mu);
    a->openAccounts();
  }
  tap(*a, a->ac.lay.Rows[0]);
  // The check runs in the background, so the switch to the sign-in screen is awaited by polling.
  ASSERT_TRUE(eventually(*a, [&] { return a->mode() == Mode::SignIn; }));
  EXPECT_EQ(a->ac.signAddr, "ann@hotmail.com");
  signIn->answerStart(1, code("AGAIN"));
  signIn->answerFinish("AGAIN", base::Ok());
  a->waitTasks();
  absl::MutexLock l(&a->mu);
  EXPECT_EQ(a->mode(), Mode::Accounts);
  EXPECT_EQ(a->ac.note, "Signed in to ann@hotmail.com again.");
  // Signing in again updates the existing account rather than adding a second one.
  EXPECT_EQ(a->cfg.Accounts.size(), 1u);
  // Removing a Microsoft account also calls Forget for its user.
  a->remove(0);
  EXPECT_EQ(signIn->forgotten, std::vector<std::string>{"ann@hotmail.com"});
}

}  // namespace
}  // namespace app
