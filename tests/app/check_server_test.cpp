// The mail check against a real Dovecot: filling the cache, keeping what is cached, a mailbox
// recreated on the server, failing accounts, and a check killed at random moments.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "absl/time/clock.h"
#include "app/app.h"
#include "base/files.h"
#include "harness.h"
#include "pdfout/jpeg.h"
#include "imap/dovecot.h"
#include "imap/dovecot_fixture.h"
#include "imap/imap.h"
#include "store/folder.h"
#include "testing/servers.h"
#include "ui/ui.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using imaptest::Dovecot;
using imaptest::Message;
using imaptest::Put;
using imaptest::Seed;

base::Context bg() { return base::Context::Background(); }

// A message with an HTML body that shows an inline picture, an attached picture and a PDF.
std::string richMessage(const std::string& subject) {
  // A 300 x 200 JPEG, in Base64 as mail carries it.
  base::Image img = base::Image::Filled(300, 200, {20, 90, 200, 255});
  std::string jpeg;
  EXPECT_TRUE(pdfout::encodeJPEG(img, 80, jpeg));
  std::string b64(4 * ((jpeg.size() + 2) / 3) + 1, '\0');
  b64.resize(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()),
                             reinterpret_cast<const unsigned char*>(jpeg.data()), static_cast<int>(jpeg.size())));
  return "From: Rich <rich@example.org>\r\nTo: me@example.org\r\nSubject: " + subject +
         "\r\nDate: Fri, 02 Jan 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=XX\r\n\r\n"
         "--XX\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
         "<p>Hello there, reader.</p><img src=\"cid:pic1\" width=300 height=200><p>Bye.</p>\r\n"
         "--XX\r\nContent-Type: image/jpeg; name=inline.jpg\r\nContent-ID: <pic1>\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\n" + b64 + "\r\n"
         "--XX\r\nContent-Type: image/jpeg\r\nContent-Disposition: attachment; filename=extra.jpg\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\n" + b64 + "\r\n"
         "--XX\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=doc.pdf\r\n\r\n"
         "%PDF-1.4 tiny\r\n--XX--\r\n";
}

base::Status imapCmd(const Dovecot& d, const imap::Account& a, const std::string& line) {
  imap::dialed conn = PW_TRY(imap::dial(bg(), a, d.Roots()));
  auto rep = conn.conn->cmd("%s", line);
  conn.close();
  return rep.err;
}

class CheckTest : public imaptest::DovecotTest {
 protected:
  void SetUp() override {
    DovecotTest::SetUp();
    ui::SetupRot(ui::PaperPro, 0);
  }
  void TearDown() override {
    if (a) a->waitTasks();
    DovecotTest::TearDown();
  }

  // A new user's account, whose tab is called name.
  static imap::Account fresh(const std::string& name) {
    imap::Account acc = DovecotTest::fresh();
    acc.Name = name;
    return acc;
  }

  // An application on the test server; every UID whose body the check asks for is recorded.
  void make(std::vector<imap::Account> accounts) {
    Config cfg = testConfig(dir.Path() + "/data");
    cfg.Accounts = std::move(accounts);
    cfg.Fetch = [this](const base::Context& ctx, const imap::Account& acc, const std::string& mailbox,
                       int n, const imap::Want& want, const imap::Arrived& arrived) {
      imap::Want recording = want;
      recording.body = [this, &want](uint32_t uid) {
        bool yes = want(uid);
        if (yes) {
          std::lock_guard g(wantedMu);
          wanted.insert(uid);
        }
        return yes;
      };
      return imap::Fetch(ctx, acc, dv->Roots(), mailbox, n, recording, arrived);
    };
    a = New(nullptr, std::move(cfg));
  }

  void checkNow() {
    wanted.clear();
    a->Refresh(bg());
    a->waitTasks();
  }

  const box* cached(const imap::Account& acc, const std::string& mailbox) {
    auto it = a->st.Boxes.find(boxKey(acc.User, mailbox));
    return it == a->st.Boxes.end() ? nullptr : &it->second;
  }

  testkit::TempDir dir;
  std::unique_ptr<App> a;
  std::mutex wantedMu;
  std::set<uint32_t> wanted;
};

TEST_F(CheckTest, FillsTheCacheFromTheCurrentMailboxOfEachAccount) {
  imap::Account acc = fresh("Home");
  auto put = Put(*dv, acc, "INBOX",
                  {{Message("first"), "\\Seen", ""}, {richMessage("rich"), "", ""}, {Message("third"), "", ""}});
  ASSERT_TRUE(put) << put.error().text;
  ASSERT_TRUE(Put(*dv, acc, "Work", {{Message("w1"), "", ""}, {Message("w2"), "", ""}}));
  make({acc});
  checkNow();
  ASSERT_EQ(a->status, "");
  EXPECT_FALSE(a->loading);
  EXPECT_EQ(a->status, "");
  EXPECT_NE(a->st.Updated, base::kZeroTime);
  const box* in = cached(acc, "");
  ASSERT_NE(in, nullptr);
  ASSERT_EQ(in->Msgs.size(), 3u);
  EXPECT_EQ(in->Msgs[0].Subject, "third");  // newest first
  EXPECT_EQ(in->Msgs[2].Subject, "first");
  EXPECT_FALSE(in->Msgs[2].Unread);
  EXPECT_TRUE(in->Msgs[0].Unread);
  EXPECT_EQ(in->Msgs[2].MsgID, "<first@example.org>");
  for (const Msg& m : in->Msgs) EXPECT_TRUE(m.HasBody) << m.Subject;

  // The rich message: the inline picture in place, the attached one after the text, the PDF kept.
  const Msg& rich = in->Msgs[1];
  EXPECT_EQ(rich.From, "Rich");
  ASSERT_EQ(rich.Blocks.size(), 4u);
  EXPECT_EQ(rich.Blocks[0].Text, "Hello there, reader.");
  std::string key = msgKey(boxKey(acc.User, ""), in->Validity, rich.UID);
  EXPECT_EQ(rich.Blocks[1].Image, store::imgPath(a->cfg.DataDir, key + "|0"));
  EXPECT_EQ(rich.Blocks[2].Text, "Bye.");
  EXPECT_EQ(rich.Blocks[3].Image, store::imgPath(a->cfg.DataDir, key + "|1"));
  EXPECT_EQ(rich.Blocks[3].Text, "extra.jpg");
  ASSERT_EQ(rich.Files.size(), 1u);
  EXPECT_EQ(rich.Files[0].Path, store::filePath(a->cfg.DataDir, key + "|pdf|0"));
  EXPECT_TRUE(fs::exists(rich.Files[0].Path));
  EXPECT_TRUE(fs::exists(rich.Blocks[1].Image));

  // The mailbox list came along, and mail.json holds what memory holds.
  ASSERT_EQ(a->st.Labels[acc.User].size(), 2u);
  EXPECT_EQ(a->st.Labels[acc.User][1].Name, "Work");
  EXPECT_EQ(encodeSaved(loadSaved(a->cfg.DataDir + "/mail.json")), encodeSaved(a->st));

  // Another mailbox is checked when it is the current one; the inbox's cache stays.
  a->st.Current[acc.User] = "Work";
  checkNow();
  const box* work = cached(acc, "Work");
  ASSERT_NE(work, nullptr);
  ASSERT_EQ(work->Msgs.size(), 2u);
  EXPECT_EQ(work->Msgs[0].Subject, "w2");
  EXPECT_EQ(cached(acc, "")->Msgs.size(), 3u);
}

TEST_F(CheckTest, LaterChecksKeepWhatIsCachedAndFetchOnlyNewBodies) {
  imap::Account acc = fresh("Home");
  ASSERT_TRUE(Put(*dv, acc, "INBOX", {{Message("one"), "", ""}, {Message("two"), "", ""}}));
  make({acc});
  a->cfg.Keep = 3;
  checkNow();
  EXPECT_EQ(wanted, (std::set<uint32_t>{1, 2}));

  // What the tablet did to a message survives; unchanged mail costs no body at all.
  {
    absl::MutexLock g(&a->mu);
    Msg& m = a->st.Boxes[boxKey(acc.User, "")].Msgs[0];
    m.Opened = true;
    m.Replied = absl::Now();
  }
  checkNow();
  EXPECT_TRUE(wanted.empty());

  ASSERT_TRUE(imapCmd(*dv, acc, "SELECT INBOX"));
  ASSERT_TRUE(Put(*dv, acc, "INBOX", {{Message("three"), "", ""}, {Message("four"), "", ""}}));
  checkNow();
  EXPECT_EQ(wanted, (std::set<uint32_t>{3, 4}));
  const box* in = cached(acc, "");
  ASSERT_EQ(in->Msgs.size(), 3u);  // Keep = 3: "one" left the window
  EXPECT_EQ(in->Msgs[2].Subject, "two");
  EXPECT_TRUE(in->Msgs[2].Opened);
  EXPECT_NE(in->Msgs[2].Replied, base::kZeroTime);
  EXPECT_TRUE(in->Msgs[2].HasBody);
}

TEST_F(CheckTest, AMailboxRecreatedOnTheServerIsRebuilt) {
  imap::Account acc = fresh("Home");
  ASSERT_TRUE(Put(*dv, acc, "Box", {{Message("old1"), "", ""}, {Message("old2"), "", ""}}));
  make({acc});
  a->st.Current[acc.User] = "Box";
  checkNow();
  uint32_t before = cached(acc, "Box")->Validity;

  ASSERT_TRUE(imapCmd(*dv, acc, "DELETE Box"));
  ASSERT_TRUE(Put(*dv, acc, "Box", {{Message("new1"), "", ""}, {Message("new2"), "", ""},
                                    {Message("new3"), "", ""}}));
  checkNow();
  const box* b = cached(acc, "Box");
  ASSERT_NE(b, nullptr);
  EXPECT_NE(b->Validity, before);
  ASSERT_EQ(b->Msgs.size(), 3u);
  for (const Msg& m : b->Msgs) EXPECT_EQ(m.Subject, "new" + std::to_string(m.UID));
  // The body question was answered from the old cache: UIDs 1 and 2 had bodies there, so their
  // new messages get theirs at the next check; UID 3 got its body at once.
  EXPECT_EQ(wanted, (std::set<uint32_t>{3}));
  EXPECT_TRUE(b->Msgs[0].HasBody);
  EXPECT_FALSE(b->Msgs[2].HasBody);
  checkNow();
  EXPECT_EQ(wanted, (std::set<uint32_t>{1, 2}));
  for (const Msg& m : cached(acc, "Box")->Msgs) EXPECT_TRUE(m.HasBody);
}

TEST_F(CheckTest, FailingAccountsGiveTheirStatusLineAndKeepTheirCache) {
  imap::Account good = fresh("Good");
  ASSERT_TRUE(Put(*dv, good, "INBOX", {{Message("hello"), "", ""}}));
  imap::Account refused = fresh("Refused");
  refused.Pass = "wrong";
  imap::Account down = fresh("Down");
  down.Host = "127.0.0.1:" + std::to_string(testkit::FreePort());

  // Every account fails: the cached mailboxes stay, Updated stays, nothing is saved.
  make({refused, down});
  a->st.Boxes[boxKey(refused.User, "")].Msgs.push_back(Msg{.UID = 9, .Subject = "kept"});
  checkNow();
  const std::string r = "Refused: sign-in refused \u2014 check the app password or sign in again";
  const std::string d = "Down: no connection \u2014 check Wi-Fi";
  EXPECT_TRUE(a->status == r + "  \u00b7  " + d || a->status == d + "  \u00b7  " + r) << a->status;
  EXPECT_EQ(cached(refused, "")->Msgs[0].Subject, "kept");
  EXPECT_EQ(a->st.Updated, base::kZeroTime);
  EXPECT_FALSE(fs::exists(a->cfg.DataDir + "/mail.json"));

  // One good account among them is enough for a saved, stamped cache.
  make({good, refused});
  checkNow();
  EXPECT_EQ(a->status, r);
  ASSERT_NE(cached(good, ""), nullptr);
  EXPECT_EQ(cached(good, "")->Msgs[0].Subject, "hello");
  EXPECT_NE(a->st.Updated, base::kZeroTime);
  EXPECT_TRUE(fs::exists(a->cfg.DataDir + "/mail.json"));
}

// The crash child: checks the account in a loop until it is killed. It runs only when the test
// below starts it, against that test's server.
TEST(CrashChild, ChecksUntilKilled) {
  const char* data = std::getenv("PENWICK_CRASH_DATA");
  if (!data) GTEST_SKIP() << "started by CheckTest.CheckKilledAtRandomMomentsLeavesAWholeCache";
  ui::SetupRot(ui::PaperPro, 0);
  auto roots = std::make_shared<net::RootPool>();
  roots->AddPEM(*base::ReadFile(std::getenv("PENWICK_CRASH_CA"), 1 << 20));
  Config cfg = testConfig(data);
  cfg.Accounts = {{.Name = "Crash", .Host = std::getenv("PENWICK_CRASH_HOST"),
                   .User = std::getenv("PENWICK_CRASH_USER"), .Pass = imaptest::kPassword}};
  cfg.Fetch = [roots](const base::Context& ctx, const imap::Account& acc, const std::string& mailbox,
                      int n, const imap::Want& want, const imap::Arrived& arrived) {
    return imap::Fetch(ctx, acc, *roots, mailbox, n, want, arrived);
  };
  auto a = New(nullptr, cfg);
  a->Start(bg());
  for (;;) {
    a->waitTasks();
    {
      // Each round starts over, so every check fetches and stores every body again.
      absl::MutexLock g(&a->mu);
      a->st.Boxes.clear();
    }
    a->Refresh(bg());
  }
}

TEST_F(CheckTest, CheckKilledAtRandomMomentsLeavesAWholeCache) {
  imap::Account acc = fresh("Crash");
  std::vector<Seed> seeds;
  for (int i = 0; i < 12; i++) seeds.push_back({i % 3 ? Message("m" + std::to_string(i), 30000) : richMessage("r" + std::to_string(i)), "", ""});
  ASSERT_TRUE(Put(*dv, acc, "INBOX", seeds));
  std::string data = dir.Path() + "/crash";
  fs::create_directories(data);
  // The kill times spread over a little more than a whole check takes here (a sanitizer build
  // or a busy machine is several times slower), so some land in saves and some after them.
  make({acc});
  auto t0 = std::chrono::steady_clock::now();
  checkNow();
  ASSERT_EQ(a->status, "");
  int checkMs = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - t0).count());
  a->waitTasks();
  std::mt19937 rng(20261215);
  int wholeNew = 0;
  for (int round = 0; round < 12; round++) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::setenv("PENWICK_CRASH_DATA", data.c_str(), 1);
      ::setenv("PENWICK_CRASH_USER", acc.User.c_str(), 1);
      ::setenv("PENWICK_CRASH_HOST", acc.Host.c_str(), 1);
      ::setenv("PENWICK_CRASH_CA", dv->CAFile().c_str(), 1);
      ::execl("/proc/self/exe", "crash-child", "--gtest_filter=CrashChild.*", nullptr);
      ::_exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<>(300, 600 + 3 * checkMs)(rng)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;

    // Whatever moment it died at, mail.json is missing (never saved yet) or whole.
    std::string path = data + "/mail.json";
    if (fs::exists(path)) {
      auto text = base::ReadFile(path, 1 << 28);
      ASSERT_TRUE(text);
      saved s = store::decodeSaved(*text);
      ASSERT_EQ(s.Boxes.size(), 1u) << "round " << round;
      EXPECT_EQ(s.Boxes.begin()->second.Msgs.size(), 12u);
      wholeNew++;
    }
  }
  EXPECT_GT(wholeNew, 0) << "no check ever finished: the rounds are too short to test anything";
  // Temporary files do not pile up: their names follow the keys, so a killed writer's leftover is
  // overwritten by the next one, and the next finished check prunes them all.
  make({acc});
  a->cfg.DataDir = data;
  a->Start(bg());
  a->waitTasks();
  checkNow();
  ASSERT_EQ(a->status, "");
  int tmp = 0;
  std::error_code ec;
  for (const char* sub : {"", "/img", "/files"})
    for (const auto& e : fs::directory_iterator(data + sub, ec))
      if (e.path().extension() == ".tmp") tmp++;
  EXPECT_EQ(tmp, 0);
}

}  // namespace
}  // namespace app
