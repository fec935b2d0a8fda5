// A Microsoft account added in the real program: the sign-in screen shows a code from the token
// service, the code is approved on the service, and the screen moves on by itself; the account
// is saved with its client ID and its tokens kept in tokens.json.
//
// The program asks Microsoft's own host names. The test makes them reach loopback without any
// change to the program: a token service listens on 127.0.0.93:443 with a certificate for those
// names from a test CA (SSL_CERT_FILE), and the program runs in a mount namespace of its own
// (unshare -m) in which /etc/hosts names 127.0.0.93 for them. That needs root, as the tests' run
// has; without it the test is skipped.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <thread>
#include <utility>
#include <vector>

#include "base/files.h"
#include "e2e/harness.h"
#include "e2e/keys.h"
#include "testing/token_service.h"
#include "ui/accounts.h"
#include "ui/inbox.h"
#include "ui/ui.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

constexpr char kIP[] = "127.0.0.93";

// Runs a short Python snippet against the token service; its standard output.
std::string service(const testkit::TokenService& s, const std::string& caFile, const std::string& path,
                    const std::string& form) {
  const std::string cmd = "python3 -c 'import ssl,sys,urllib.request as u; c=ssl.create_default_context(cafile=sys.argv[1]); "
                          "d=sys.argv[3].encode() if sys.argv[3] else None; "
                          "print(u.urlopen(u.Request(sys.argv[2], data=d), context=c).read().decode())' " +
                          caFile + " '" + s.Base() + path + "' '" + form + "'";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

class MicrosoftSignIn : public ::testing::Test {
 protected:
  void tap(const ui::Rect& k) { Tap(rig, k); }
  void type(const std::string& text, int kind) { Type(rig, r, text, kind); }

  // The case points the program's environment elsewhere; the cases after it in the same
  // process get it back as it was.
  void SetUp() override {
    for (const char* name : {"PENWICK_E2E_PROGRAM", "SSL_CERT_FILE"})
      if (const char* v = getenv(name)) saved.emplace_back(name, v);
  }
  void TearDown() override {
    unsetenv("PENWICK_E2E_PROGRAM");
    unsetenv("SSL_CERT_FILE");
    for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
  }

  ui::Renderer r = (ui::SetupRot(ui::PaperPro, 0), ui::NewRenderer());
  Rig rig;
  std::vector<std::pair<std::string, std::string>> saved;
};

TEST_F(MicrosoftSignIn, CodeApprovedOnTheServiceAddsTheAccount) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for port 443 and a private /etc/hosts";
  // Some containers give root no mount namespace of its own: then the real names cannot be
  // pointed at loopback here.
  if (std::system("/usr/bin/unshare -m /bin/sh -c 'mount --bind /etc/hosts /etc/hosts' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no private mount namespace (unshare -m) on this machine";
  std::unique_ptr<testkit::TokenService> svc;
  try {
    svc = std::make_unique<testkit::TokenService>(kIP, 443, std::vector<std::string>{"login.microsoftonline.com"});
  } catch (const std::exception& e) {
    GTEST_SKIP() << e.what();
  }
  const std::string ca = rig.dir + "/ca.pem";
  ASSERT_TRUE(base::WriteFileWhole(ca, svc->CA().CertPEM(), 0600));
  ASSERT_TRUE(base::WriteFileWhole(rig.dir + "/hosts",
                                   std::string("127.0.0.1 localhost\n") + kIP + " login.microsoftonline.com\n", 0644));
  // The program through unshare; another build of it (PENWICK_E2E_PROGRAM) inside the wrapper.
  const char* other = getenv("PENWICK_E2E_PROGRAM");
  const std::string program = other && *other ? other : TOLVANE_BIN;
  ASSERT_TRUE(base::WriteFileWhole(rig.dir + "/wrap.sh",
                                   "mount --bind " + rig.dir + "/hosts /etc/hosts && exec " + program + " \"$@\"\n",
                                   0700));
  setenv("PENWICK_E2E_PROGRAM", ("/usr/bin/unshare -m /bin/sh " + rig.dir + "/wrap.sh").c_str(), 1);
  setenv("SSL_CERT_FILE", ca.c_str(), 1);

  // One password account already (at a port nobody listens on), so the inbox has its accounts
  // button.
  ASSERT_TRUE(base::WriteFileWhole(rig.dir + "/accounts.txt", "Work | 127.0.0.1:9 | me@example.org | secret\n", 0600));
  ASSERT_TRUE(rig.startSimulator());
  rig.startProgram({"-msclient", "approve"});
  ASSERT_EQ(rig.cmd("wait-connect"), "ok");
  while (rig.cmd("wait-update 400").starts_with("ok")) {
  }
  tap(r.Inbox(ui::InboxView{.Accounts = {"Work"}}).second.Accounts);
  std::vector<ui::AccountRow> one(1);
  tap(r.Accounts(one, true, "").second.Add);
  type("ann@outlook.com", 1);
  tap(r.Field({.Title = "Add an account", .Action = "NEXT >", .Kind = 1}).second.Action);

  // The service has handed out the code the screen shows; the user approves it there.
  std::string code;
  for (int i = 0; i < 100 && code.empty(); i++) {
    code = service(*svc, ca, "/codes", "");
    while (!code.empty() && (code.back() == '\n' || code.back() == ' ')) code.pop_back();
    if (code.empty()) std::this_thread::sleep_for(100ms);
  }
  ASSERT_FALSE(code.empty()) << rig.stderrText();
  EXPECT_NE(service(*svc, ca, "/approve", "user_code=" + code + "&user=ann@outlook.com").find("true"),
            std::string::npos);

  // Within a poll or two the flow moves on without a tap: the account is saved with its client
  // ID, and its tokens are kept for it.
  const std::string accounts = rig.dir + "/accounts.txt";
  for (int i = 0; i < 200 && readAll(accounts).find("ann@outlook.com") == std::string::npos; i++)
    std::this_thread::sleep_for(100ms);
  EXPECT_NE(readAll(accounts).find("Outlook | outlook | ann@outlook.com | approve\n"), std::string::npos)
      << readAll(accounts) << rig.stderrText();
  const std::string tokens = readAll(rig.dir + "/tokens.json");
  EXPECT_TRUE(tokens.starts_with(R"({"ann@outlook.com":{"Access":"at-)")) << tokens;
  struct stat st {};
  ASSERT_EQ(stat((rig.dir + "/tokens.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // No token in the timing log or on the standard error.
  const std::string access = tokens.substr(tokens.find("at-"), 20);
  EXPECT_EQ(rig.timingLog().find(access), std::string::npos);
  EXPECT_EQ(rig.stderrText().find(access), std::string::npos);
}

}  // namespace
}  // namespace e2e
