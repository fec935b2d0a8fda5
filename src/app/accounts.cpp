// The accounts screens: the list with its tests and removal, the add-account wizard (address,
// incoming and sending servers for an unknown provider, password tried against both servers
// before it is saved), and the Microsoft device-code sign-in that moves on by itself once the
// user approves elsewhere.
#include <algorithm>
#include <optional>

#include "app/app.h"
#include "app/typing.h"
#include "app/words.h"
#include "base/text.h"
#include "imap/imap.h"
#include "mailout/mailout.h"

namespace app {

namespace {

// Add is offered only while fewer accounts than this are set up.
constexpr int kMaxAccounts = 6;      // the list has room for six rows
// Used as the byte limit in kFieldTyping, the rules that every field on these screens is typed
// with.
constexpr size_t kMaxField = 200;    // bytes typed into one field
// A field takes what is typed as it is: no capitals of its own.
constexpr TypingRules kFieldTyping{kMaxField, Capitals::Never};

// Shown under the account list, after any note left by the last add, removal or sign-in.
constexpr char kPasswordNote[] =
    "Passwords are kept on this tablet only, in a file only its owner can read. Use an app "
    "password where your provider offers one: you can cancel it any time from your account, "
    "without changing your real password.";
constexpr char kEmailHelp[] =
    "Gmail, iCloud, Yahoo, AOL, Fastmail, GMX, Zoho and any other mail with IMAP sign in with a "
    "password.\nHotmail and Outlook.com sign in on Microsoft's own page instead: you will be shown "
    "a code to enter on your phone.";
// Shown as the step-1 error when a Microsoft address is typed but cfg.SignIn is empty.
constexpr char kNoClientID[] =
    "Hotmail and Outlook.com need a one-time Microsoft app registration before they can sign in "
    "here (README, \"Set up Hotmail\"). Meanwhile, you can forward that mail to another account.";

bool has(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// The index of the account with this address (any case), or -1.
int indexOf(const std::vector<imap::Account>& accounts, std::string_view user) {
  for (size_t i = 0; i < accounts.size(); i++) {
    if (base::EqualFold(accounts[i].User, user)) return static_cast<int>(i);
  }
  return -1;
}

// Why s cannot be a server ("host" or "host:port") the user typed; "" when it can.
std::string serverProblem(std::string_view s, std::string_view example) {
  // Everything before the first colon is the host. With no colon, substr keeps the whole text.
  const size_t colon = s.find(':');
  const std::string_view host = s.substr(0, colon);
  if (host.empty() || s.find_first_of(" /@|") != std::string_view::npos || !has(host, ".")) {
    std::string err = "Type the server's name, for example ";
    err += example;
    err += ".";
    return err;
  }
  if (colon == std::string_view::npos) return "";
  const std::string_view port = s.substr(colon + 1);
  int n = 0;
  // Digits accumulate, and any non-digit or a value that has already reached 100000 pins n at
  // 100000, so the range test fails without overflow. For example, "993" gives 993, while "99a"
  // and "9999999" give 100000.
  for (char c : port) n = c >= '0' && c <= '9' && n < 100000 ? n * 10 + (c - '0') : 100000;
  // An empty port ("host:") and port 0 both leave n at 0 and are refused.
  if (port.empty() || n < 1 || n > 65535) return "The port after the : must be a number, such as 993 or 587.";
  return "";
}

// The sending server to offer first: the incoming one's name with smtp. for imap., else smtp. and
// the address's domain.
std::string guessSend(std::string_view imapServer, std::string_view email) {
  std::string_view host = imapServer.substr(0, imapServer.find(':'));
  std::string out = "smtp.";
  out += host.starts_with("imap.") ? host.substr(5) : email.substr(email.find('@') + 1);
  return out;
}

// Which of an account's servers did not take its sign-in, and why.
struct checkFailure {
  // Only when a single check ran; Incoming or Sending when both servers were to be tried.
  CheckedAt at;
  base::Error err;
};

// Signs the account in at its incoming server and, when it names one, at its own sending server
// too, so that an account that could read but never send is not saved as working.
std::optional<checkFailure> signInEverywhere(const base::Context& ctx, const Checker& check,
                                             const Checker& checkSend, const imap::Account& a) {
  // Both servers are tried only when the account names its own sending server and a sending
  // checker exists. Otherwise an incoming failure is reported as Only.
  const bool two = !a.SMTP.empty() && checkSend;
  // With no incoming checker nothing can be tried, so the account counts as failed rather than
  // working.
  if (!check) return checkFailure{CheckedAt::Only, base::Error{"checking is not available"}};
  if (auto st = check(ctx, a); !st) return checkFailure{two ? CheckedAt::Incoming : CheckedAt::Only, st.error()};
  if (!two) return std::nullopt;
  // The sending server is tried only after the incoming one has accepted the sign-in.
  if (auto st = checkSend(ctx, a); !st) return checkFailure{CheckedAt::Sending, st.error()};
  return std::nullopt;
}

}  // namespace

std::string tabName(const std::vector<imap::Account>& accounts, const imap::Provider& p,
                    const std::string& address) {
  for (const auto& a : accounts) {
    if (base::EqualFold(a.Name, p.Name)) return address.substr(0, address.find('@'));
  }
  // A provider of our table is named as it names itself ("iCloud"); any other by its domain,
  // capitalised as a name is.
  std::string name = p.Name;
  // Only a provider that ProviderFor does not know has its ASCII lowercase first letter raised, so
  // "example.org" becomes "Example.org".
  if (!imap::ProviderFor(address).second && !name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] -= 'a' - 'A';
  return name;
}

// Each opening drops any pending removal question and rename choice.
void App::openAccounts() {
  fast(false);
  setMode(Mode::Accounts);
  ac.confirm = -1;
  ac.renaming = false;
  draw();
  turned();
}

// Clears every field of the wizard, so that nothing typed for an earlier account carries over, and
// starts again at step 1.
void App::startAdd() {
  ac.email.clear();
  ac.server.clear();
  ac.send.clear();
  ac.ownSend = false;
  ac.pass.clear();
  ac.err.clear();
  ac.note.clear();
  ac.busy = false;
  ac.layer = 0;
  setMode(Mode::AddEmail);
  fast(true);
  draw();
  turned();
}

void App::drawAccounts() {
  // The layouts are kept even without a display: taps are tested against them.
  switch (mode_) {
    case Mode::Accounts: {
      std::vector<ui::AccountRow> rows;
      for (size_t i = 0; i < cfg.Accounts.size(); i++) {
        const imap::Account& a = cfg.Accounts[i];
        ui::AccountRow row{.Name = a.Name, .Addr = a.User};
        row.Sub = a.Microsoft() ? "Signed in with Microsoft  \u00b7  tap to check"
                                : "App password  \u00b7  tap to check it works";
        const std::string key = base::Lower(a.User);
        // Once this address has a test result, it replaces the hint; Done marks a success and Bad
        // a failure.
        if (auto it = ac.result.find(key); it != ac.result.end()) {
          row.Sub = it->second;
          row.Bad = ac.bad[key];
          row.Done = !row.Bad;
        }
        // A pending removal overrides the result. The rename hint, set after it, overrides both.
        if (static_cast<int>(i) == ac.confirm) {
          row.Sub = "Tap SURE? to remove it from this tablet, with its saved mail.";
          row.Done = true, row.Bad = false, row.Confirm = true;
        }
        if (ac.renaming) {
          row.Sub = "Tap to rename its tab.";
          row.Done = true, row.Bad = false;
        }
        rows.push_back(std::move(row));
      }
      std::string note = ac.note.empty() ? "" : ac.note + "\n";
      note += kPasswordNote;
      // The second argument offers Add only while fewer than kMaxAccounts are set up.
      auto [img, lay] = r.Accounts(rows, cfg.Accounts.size() < kMaxAccounts, note,
                                   ac.renaming ? ui::RenameTabs::Choosing : ui::RenameTabs::Offered);
      ac.lay = std::move(lay);
      show(std::move(img));
      return;
    }
    case Mode::AddEmail:
    case Mode::AddServer:
    case Mode::AddSend:
    case Mode::AddPass:
    case Mode::RenameTab: {
      // One field screen serves every wizard step and renaming; only the view differs.
      auto [img, lay] = r.Field(mode_ == Mode::RenameTab ? renameView() : fieldView());
      ac.flay = std::move(lay);
      show(std::move(img));
      return;
    }
    case Mode::SignIn: {
      auto [img, lay] = r.SignIn({.Addr = ac.signAddr, .Code = ac.code, .URL = ac.url,
                                  .Status = ac.status, .Bad = ac.signBad, .Done = ac.signDone});
      ac.slay = lay;
      show(std::move(img));
      return;
    }
    default:
      return;
  }
}

// Builds the step's screen from mode_ and the wizard state. The values come from the field that
// typedField also picks for this mode.
ui::FieldView App::fieldView() const {
  ui::FieldView v{.Title = "Add an account", .Action = "NEXT >",
                  .BusyLabel = ac.busy ? "CHECKING..." : "", .Err = ac.err, .Layer = ac.layer};
  if (mode_ == Mode::AddEmail) {
    v.Step = "STEP 1";
    v.Prompt = "Your email address";
    v.Value = ac.email;
    v.Kind = 1;
    v.Help = kEmailHelp;
  } else if (mode_ == Mode::AddServer) {
    v.Step = "STEP 2";
    v.Prompt = "Incoming mail (IMAP) server for " + ac.email;
    v.Value = ac.server;
    v.Kind = 2;
    v.Help = "This is usually imap. followed by your domain. " + ac.prov.Help +
             "\nAdd :port at the end if it is not the usual 993.";
  } else if (mode_ == Mode::AddSend) {
    v.Step = "STEP 3";
    v.Prompt = "Sending mail (SMTP) server for " + ac.email;
    v.Value = ac.send;
    v.Kind = 2;
    v.Help = "Replies leave through this server. It is usually smtp. followed by your domain; your "
             "provider's help pages name it.\nAdd :465 at the end if it takes TLS from the first "
             "byte; without a port, 587 is used, with STARTTLS.";
  } else {
    // Steps are counted along the path taken. A known provider goes from the address straight to
    // the password (step 2). An unknown one adds the incoming server (3), and the sending server
    // too when it must be typed (4).
    v.Step = ac.known ? "STEP 2" : ac.ownSend ? "STEP 4" : "STEP 3";
    v.Prompt = "Password for " + ac.email;
    v.Value = ac.pass;
    v.Action = "ADD";
    v.Kind = 2;
    // The server step already gave an unknown provider's advice; here only the password's part.
    const std::string about = ac.known ? ac.prov.Help
                                       : "If your provider gives app passwords, use one here rather than your "
                                         "normal password.";
    v.Help = about +
             "\nThe password is shown as you type it so you can check it. Tap ADD to sign in and "
             "make sure it works.";
  }
  return v;
}

// A tap goes to the list, to the device-code screen, or to a field screen. On the device-code
// screen only Back responds, and it cancels the sign-in before leaving.
void App::tapAccounts(const base::Context& ctx, int x, int y) {
  switch (mode_) {
    case Mode::Accounts:
      tapList(ctx, x, y);
      return;
    case Mode::SignIn:
      if (ac.slay.Back.In(x, y)) {
        abandonSignIn();
        openAccounts();
      }
      return;
    default:
      tapField(ctx, x, y);
      return;
  }
}

// The order matters. Back, Add and Rename are tested first, then the rename choice takes every
// other tap, and only then the Remove buttons and the rows.
void App::tapList(const base::Context& ctx, int x, int y) {
  if (ac.lay.Back.In(x, y)) {
    back();
    return;
  }
  if (ac.lay.Add.In(x, y)) {
    startAdd();
    return;
  }
  const int n = static_cast<int>(cfg.Accounts.size());
  if (ac.lay.Rename.In(x, y)) {
    // With one account there is nothing to choose.
    ac.confirm = -1;
    // A second tap on Rename closes the choice. With one account the choice is skipped and its
    // rename starts at once; with none, nothing is chosen.
    ac.renaming = !ac.renaming && n > 1;
    if (n == 1) {
      startRename(0);
    } else {
      draw();
    }
    return;
  }
  if (ac.renaming) {
    ac.renaming = false;
    // While choosing, a tap on a row renames that account, and the Remove buttons are not reached.
    for (int i = 0; i < static_cast<int>(ac.lay.Rows.size()) && i < n; i++) {
      if (!ac.lay.Rows[i].In(x, y)) continue;
      startRename(i);
      return;
    }
    draw();  // a tap anywhere else leaves the choice
    return;
  }
  for (int i = 0; i < static_cast<int>(ac.lay.Remove.size()) && i < n; i++) {
    if (!ac.lay.Remove[i].In(x, y)) continue;
    // Removal takes two taps on the same button. The first asks, the second removes, and a tap on
    // another row's button moves the question there.
    if (ac.confirm == i) {
      remove(i);
    } else {
      ac.confirm = i;
    }
    draw();
    return;
  }
  // A tap on the row itself tries that account's sign-in.
  for (int i = 0; i < static_cast<int>(ac.lay.Rows.size()) && i < n; i++) {
    if (!ac.lay.Rows[i].In(x, y)) continue;
    ac.confirm = -1;
    test(ctx, cfg.Accounts[i]);
    return;
  }
  // A tap on nothing else withdraws a pending removal question.
  if (ac.confirm != -1) {
    ac.confirm = -1;
    draw();
  }
}

// The string the keyboard edits on this screen. Any mode not listed edits the address.
std::string& App::typedField() {
  if (mode_ == Mode::RenameTab) return ac.name;
  if (mode_ == Mode::AddPass) return ac.pass;
  if (mode_ == Mode::AddServer) return ac.server;
  if (mode_ == Mode::AddSend) return ac.send;
  return ac.email;
}

// Every tap is ignored while a check runs, so the fields stay as they were sent to be checked.
void App::tapField(const base::Context& ctx, int x, int y) {
  if (ac.busy) return;
  if (ac.flay.Back.In(x, y)) {
    // Back from step 1 or from renaming returns to the list. From later steps it goes one step
    // back and keeps what was typed.
    if (mode_ == Mode::AddEmail || mode_ == Mode::RenameTab) {
      openAccounts();
      return;
    }
    setMode(previousStep());
    ac.err.clear();
    ac.layer = 0;
    draw();
    turned();
    return;
  }
  for (const ui::Key& k : ac.flay.Keys) {
    if (!k.In(x, y)) continue;
    typeKey(k);
    return;
  }
  if (ac.flay.Action.In(x, y)) next(ctx);
}

// Retraces the path next took. The password step leads back to the sending server when one was
// typed, or to the incoming server for an unknown provider; everything else leads back to the
// address.
Mode App::previousStep() const {
  if (mode_ == Mode::AddPass && ac.ownSend) return Mode::AddSend;
  if (mode_ == Mode::AddSend || (mode_ == Mode::AddPass && !ac.known)) return Mode::AddServer;
  return Mode::AddEmail;
}

// Any key clears the shown error, since that error was about the text before the change.
void App::typeKey(const ui::Key& k) {
  TypeKey(typedField(), ac.layer, k, kFieldTyping);
  ac.err.clear();
  draw();
}

void App::next(const base::Context& ctx) {
  ac.err.clear();
  if (mode_ == Mode::RenameTab) {
    rename();
    return;
  }
  if (mode_ == Mode::AddEmail) {
    // false means the Microsoft sign-in has taken over the screen and drawn it itself, so nothing
    // more is drawn here.
    if (!nextEmail(ctx)) return;
  } else if (mode_ == Mode::AddServer) {
    // Trimmed and lowercased before the check, so the value kept is the one that was checked.
    ac.server = base::Lower(base::TrimSpace(ac.server));
    ac.err = serverProblem(ac.server, "imap.example.com");
    if (ac.err.empty()) {
      // A provider the SMTP table knows sends through its own server; any other names it here.
      ac.ownSend = mailout::Host(ac.server).Address.empty();
      // A guess fills only an empty field, so a server typed before going back is kept.
      if (ac.ownSend && ac.send.empty()) ac.send = guessSend(ac.server, ac.email);
      setMode(ac.ownSend ? Mode::AddSend : Mode::AddPass);
      ac.layer = 0;
    }
  } else if (mode_ == Mode::AddSend) {
    ac.send = base::Lower(base::TrimSpace(ac.send));
    ac.err = serverProblem(ac.send, "smtp.example.com");
    if (ac.err.empty()) {
      setMode(Mode::AddPass);
      ac.layer = 0;
    }
  } else {
    std::string pass = ac.pass;
    // Google shows its app passwords in groups of four letters.
    if (has(ac.server, "gmail")) std::erase(pass, ' ');
    if (base::TrimSpace(pass).empty()) {
      ac.err = "Type the password first.";
    } else if (has(pass, "|")) {
      ac.err = "Passwords with the | character cannot be used here. Make an app password instead.";
    } else if (base::TrimSpace(pass) != pass) {
      // accounts.txt trims its fields, so such a password would sign in now and fail after the
      // next start.
      ac.err = "Passwords that begin or end with a space cannot be used here. Make an app "
               "password instead.";
    } else {
      // The account is not added here: checkNew adds it only after its servers have accepted the
      // sign-in.
      imap::Account a{.Name = tabName(cfg.Accounts, ac.prov, ac.email), .Host = ac.server,
                      .User = ac.email, .Pass = pass};
      // Kept with its port, so that accounts.txt says which form of TLS the server takes.
      if (ac.ownSend) a.SMTP = mailout::ServerAt(ac.send).Address;
      checkNew(ctx, a);
      return;
    }
  }
  // Reached after every step but a valid password, to show either the error or the next step.
  draw();
  turned();
}

// Returns true when the wizard keeps its own screens, with an error or the next step set. It
// returns false only when it has handed over to the device-code sign-in.
bool App::nextEmail(const base::Context& ctx) {
  ac.email = std::string(base::TrimSpace(ac.email));
  if (!imap::ValidAddress(ac.email)) {
    ac.err = "That does not look like an email address yet.";
    return true;
  }
  if (indexOf(cfg.Accounts, ac.email) >= 0) {
    ac.err = "That address is already set up on this tablet.";
    return true;
  }
  // known tells whether the provider is in the table, with a server and help of its own.
  std::tie(ac.prov, ac.known) = imap::ProviderFor(ac.email);
  if (ac.prov.Microsoft) {
    if (!cfg.SignIn) {
      ac.err = kNoClientID;
      return true;
    }
    startSignIn(ctx, ac.email);
    return false;
  }
  // A known provider's server comes from the table, so the next step is the password.
  if (ac.known) {
    ac.server = ac.prov.Host;
    ac.ownSend = false;  // a sending server typed for another address earlier does not apply
    setMode(Mode::AddPass);
  } else {
    if (ac.server.empty()) ac.server = ac.prov.Host;  // a server typed earlier survives going back
    setMode(Mode::AddServer);
  }
  ac.layer = 0;
  return true;
}

// Marks the wizard busy and tries the account on a thread. The account is added and its mail
// fetched only if every sign-in works; otherwise the error shows on the password step.
void App::checkNew(const base::Context& ctx, const imap::Account& account) {
  ac.busy = true;
  draw();
  // Copied into the thread, which calls them without holding mu.
  Checker check = cfg.Check, checkSend = cfg.CheckSend;
  bool started = spawn([this, ctx, check, checkSend, account] {
    std::optional<checkFailure> failed = signInEverywhere(ctx, check, checkSend, account);
    {
      // The thread changes ac, cfg and the screen only while it holds mu.
      absl::MutexLock lock(&mu);
      ac.busy = false;
      if (failed) {
        ac.err = SignInWords(failed->at, failed->err);
        // The error is drawn only if the password screen is still showing.
        if (mode_ == Mode::AddPass) draw();
        return;
      }
      add(account);
    }
    // Called after the lock is released.
    Refresh(ctx);
  });
  // When no thread could start, the failure is shown at once and the wizard becomes usable again.
  if (!started) {
    ac.busy = false;
    ac.err = SignInWords(CheckedAt::Only, base::Error{"no thread to check with"});
    draw();
  }
}

// An address already present is not added a second time; its tab is only selected.
void App::add(const imap::Account& account) {
  int i = indexOf(cfg.Accounts, account.User);
  if (i < 0) {
    // With no account, pages already holds the one entry the inbox needs.
    if (!cfg.Accounts.empty()) pages.push_back(0);
    cfg.Accounts.push_back(account);
    i = static_cast<int>(cfg.Accounts.size()) - 1;
  }
  ac.note = "Added " + account.User + ". Its mail is being fetched now.";
  // With an empty path nothing is written to disk, and the note stays as set above.
  if (!cfg.AccountsPath.empty()) {
    if (auto st = imap::SaveAccounts(cfg.AccountsPath, cfg.Accounts); !st) {
      ac.note = "Added " + account.User + " for now, but it could not be saved for next time: " +
                st.error().text;
    }
  }
  tab = i;
  // Drops an old test result that would otherwise show on the new row.
  ac.result.erase(base::Lower(account.User));
  openAccounts();
}

void App::remove(int i) {
  if (i < 0 || i >= static_cast<int>(cfg.Accounts.size())) return;
  const imap::Account a = cfg.Accounts[i];
  cfg.Accounts.erase(cfg.Accounts.begin() + i);
  // The account's pages entry goes with it when there is one.
  if (static_cast<size_t>(i) < pages.size()) pages.erase(pages.begin() + i);
  // pages never stays empty, which is the single entry that add expects when there is no account.
  if (pages.empty()) pages.push_back(0);
  // The selected tab moves down when it was at or after the removed one, but never below 0. For
  // example, removing 1 with tab 2 gives 1, and removing 0 with tab 0 keeps 0.
  if (tab >= i && tab > 0) tab--;
  ac.confirm = -1;
  forget(a.User);
  if (a.Microsoft() && cfg.SignIn) cfg.SignIn->Forget(a.User);
  ac.note = "Removed " + a.User + " from this tablet. Nothing was changed in the account itself.";
  if (!cfg.AccountsPath.empty()) {
    if (auto st = imap::SaveAccounts(cfg.AccountsPath, cfg.Accounts); !st) {
      ac.note = "Removed " + a.User + " for now, but the change could not be saved: " + st.error().text;
    }
  }
  prune();
  save();
}

void App::forget(const std::string& user) {
  const std::string prefix = user + std::string(1, '\0');
  std::erase_if(st.Boxes, [&](const auto& kv) { return kv.first.starts_with(prefix); });
  // Labels and Current are keyed by the address exactly as stored; the result is keyed by its
  // lowercase form.
  st.Labels.erase(user);
  st.Current.erase(user);
  ac.result.erase(base::Lower(user));
}

void App::test(const base::Context& ctx, const imap::Account& account) {
  const std::string key = base::Lower(account.User);
  // "Checking..." shows at once, and the thread replaces it with the result.
  ac.result[key] = "Checking...";
  ac.bad[key] = false;
  draw();
  Checker check = cfg.Check, checkSend = cfg.CheckSend;
  bool started = spawn([this, ctx, check, checkSend, account, key] {
    std::optional<checkFailure> failed = signInEverywhere(ctx, check, checkSend, account);
    absl::MutexLock lock(&mu);
    if (indexOf(cfg.Accounts, account.User) < 0) return;  // removed meanwhile
    if (failed) {
      const bool signedOut = failed->err.Is(base::ErrorKind::NotSignedIn);
      // A signed-out Microsoft account starts a new device-code sign-in instead of showing a
      // failure, but only while the list is on screen.
      if (account.Microsoft() && signedOut && cfg.SignIn &&
          mode_ == Mode::Accounts) {
        ac.result.erase(key);
        startSignIn(ctx, account.User);
        return;
      }
      ac.result[key] = ProblemWords(failed->at, failed->err);
      ac.bad[key] = true;
    } else {
      ac.result[key] = "Works: signed in just now.";
      ac.bad[key] = false;
    }
    if (mode_ == Mode::Accounts) draw();
  });
  if (!started) {
    ac.result[key] = ProblemWords(CheckedAt::Only, base::Error{"no thread to check with"});
    ac.bad[key] = true;
    draw();
  }
}

// Cancels the running sign-in and raises gen, so any result it still delivers is dropped.
void App::abandonSignIn() {
  if (ac.cancel) {
    ac.cancel();
    ac.cancel = nullptr;
  }
  ac.gen++;
}

void App::startSignIn(const base::Context& ctx, const std::string& address) {
  // A sign-in already running is cancelled before this one replaces it.
  if (ac.cancel) ac.cancel();
  base::Context sctx = ctx.WithCancel();
  // gen ties the thread to this sign-in. Each later step compares ac.gen with it under mu and
  // stops once a newer sign-in or abandonSignIn has raised it.
  const int64_t gen = ++ac.gen;
  ac.cancel = [sctx] { sctx.Cancel(); };
  ac.signAddr = address;
  ac.code.clear();
  ac.url.clear();
  ac.status = "Asking Microsoft for a code...";
  ac.signBad = ac.signDone = false;
  fast(false);
  setMode(Mode::SignIn);
  draw();
  turned();

  std::shared_ptr<app::SignIn> signIn = cfg.SignIn;
  // Only the provider's host and name are used, whether or not the table knows it.
  auto [prov, known] = imap::ProviderFor(address);
  (void)known;
  imap::Account account{.Name = tabName(cfg.Accounts, prov, address), .Host = prov.Host,
                        .User = address, .ClientID = signIn ? signIn->ClientID() : ""};
  bool started = spawn([this, ctx, sctx, gen, signIn, account] {
    signInTask(ctx, sctx, gen, signIn, account);
    sctx.Cancel();
  });
  // No thread means nothing is left to cancel, and the failure is shown on the sign-in screen.
  if (!started) {
    ac.cancel = nullptr;
    ac.status = "Not signed in: no thread to sign in with";
    ac.signBad = true;
    draw();
  }
}

// Makes two blocking calls, Start and then Finish, each followed by a gen check under mu. The code
// and URL are shown between them so the user can approve elsewhere while Finish waits.
void App::signInTask(const base::Context& ctx, const base::Context& sctx, int64_t gen,
                     const std::shared_ptr<app::SignIn>& signIn, const imap::Account& account) {
  if (!signIn) return signInFailed(sctx, gen, base::Error{"sign-in is not available"});
  base::Result<msauth::Code> code = signIn->Start(sctx);
  if (!code) return signInFailed(sctx, gen, code.error());
  {
    absl::MutexLock lock(&mu);
    // Another sign-in or Back has taken over, so this code is not shown.
    if (ac.gen != gen) return;
    ac.code = code->UserCode;
    ac.url = code->URL;
    ac.status = "Waiting for you to approve. This screen moves on by itself.";
    if (mode_ == Mode::SignIn) draw();
  }
  base::Status done = signIn->Finish(sctx, *code, account.User);
  if (!done) return signInFailed(sctx, gen, done.error());
  {
    absl::MutexLock lock(&mu);
    if (ac.gen != gen) return;
    // The sign-in is finished, so there is nothing left to cancel.
    ac.cancel = nullptr;
    // An address already set up has only been signed in again, as when a test found it signed out;
    // otherwise it is new and is added.
    if (indexOf(cfg.Accounts, account.User) >= 0) {
      ac.note = "Signed in to " + account.User + " again.";
      openAccounts();
    } else {
      add(account);
    }
  }
  Refresh(ctx);
}

void App::signInFailed(const base::Context& sctx, int64_t gen, const base::Error& err) {
  absl::MutexLock lock(&mu);
  // A failure that comes from cancelling, through Back or a newer sign-in, is not shown.
  if (ac.gen != gen || sctx.Cancelled()) return;
  ac.status = "Not signed in: " + err.text;
  ac.signBad = true;
  if (mode_ == Mode::SignIn) draw();
}

void App::holdField(int x, int y) {
  // Presses anywhere but on a key of a field screen, or while a check runs, are ignored.
  if (!fieldKeyAt(x, y)) return;
  for (const ui::Key& k : ac.flay.Keys) {
    if (!k.In(x, y)) continue;
    // Redrawn only when HoldKey returns true.
    if (HoldKey(typedField(), ac.layer, k, kFieldTyping)) draw();
    return;
  }
}

// Tells whether (x, y) lies on a keyboard key of one of the five field screens while no check is
// running.
bool App::fieldKeyAt(int x, int y) const {
  if (ac.busy) return false;
  if (mode_ != Mode::AddEmail && mode_ != Mode::AddServer && mode_ != Mode::AddSend &&
      mode_ != Mode::AddPass && mode_ != Mode::RenameTab) {
    return false;
  }
  return std::any_of(ac.flay.Keys.begin(), ac.flay.Keys.end(), [&](const ui::Key& k) { return k.In(x, y); });
}

}  // namespace app
