// The sign-in from a computer: the code is printed, the approval awaited, and tokens.json written
// into the data folder for deploy.sh; a failed sign-in says why and writes nothing.
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "base/files.h"
#include "msauth/msauth.h"
#include "testing/token_service.h"

namespace msauth {
namespace {

// Exit code and combined output of one run of the sign-in binary; status stays -1 when the child
// did not exit normally, for example when a signal ended it.
struct ran {
  int status = -1;
  std::string out;  // standard output and error together
};

// Runs the sign-in binary as a child process against one token service shared by the whole suite,
// with a fresh data folder for each test.
class SignInTool : public ::testing::Test {
 protected:
  // The token service and a file holding its CA certificate are made once; each child gets that
  // file through SSL_CERT_FILE, so the child trusts the service's certificate.
  static void SetUpTestSuite() {
    service_ = new testkit::TokenService();
    caDir_ = new testkit::TempDir();
    caFile_ = caDir_->File("ca.pem");
    ASSERT_TRUE(base::WriteFileWhole(caFile_, service_->CA().CertPEM(), 0600));
  }
  static void TearDownTestSuite() {
    delete caDir_;
    delete service_;
  }

  // Each run points the binary at this test's data folder and the shared service; 2>&1 sends
  // standard error into the same pipe, so out holds both streams in the order they were written.
  ran run(const std::string& args) {
    std::string cmd = "SSL_CERT_FILE=" + caFile_ + " " SIGNIN_BIN " -data " + data_.Path() +
                      " -authority " + service_->Authority() + " " + args + " 2>&1";
    ran r;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
  }

  testkit::TempDir data_;
  static inline testkit::TokenService* service_;
  static inline testkit::TempDir* caDir_;
  static inline std::string caFile_;
};

TEST_F(SignInTool, WritesTokensForTheAddress) {
  // The client ID file: its comment line is not taken as the ID, and "granted" is the ID the test
  // service approves, as "denied" in the failure cases is declined.
  ASSERT_TRUE(base::WriteFileWhole(data_.File("msclient.txt"), "# registration\ngranted\n", 0600));
  ran r = run("Ann@Outlook.com");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("open https://127.0.0.1/devicelogin on any device and enter the code "),
            std::string::npos)
      << r.out;
  // The summary line keeps the address as typed, while the lookup below finds the entry under its
  // lower-cased form.
  EXPECT_NE(r.out.find("Outlook | outlook | Ann@Outlook.com | granted\n"), std::string::npos) << r.out;
  Store s(data_.File("tokens.json"));
  auto t = s.Get("ann@outlook.com");
  ASSERT_TRUE(t && *t);
  EXPECT_TRUE((*t)->Access.starts_with("at-"));
  EXPECT_EQ(r.out.find((*t)->Access), std::string::npos) << "a token was printed";
  struct stat st {};
  ASSERT_EQ(stat(s.Path.c_str(), &st), 0);
  // Only the owner may read or write tokens.json.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SignInTool, FailuresSayWhyAndWriteNothing) {
  struct {
    const char* args;
    int status;
    const char* says;
  } cases[] = {
      {"-msclient denied ann@outlook.com", 1, "signin: not signed in: the sign-in was declined\n"},
      {"ann@outlook.com", 2, "signin: no client ID. Put it in "},
      {"-msclient granted not-an-address", 2, "does not look like an email address"},
      {"", 2, "usage: signin"},
  };
  // All cases share one data folder, and none of them writes tokens.json, so no case can find a
  // file left by an earlier one; status 1 is a declined sign-in, and 2 is a usage or setup
  // problem.
  for (const auto& c : cases) {
    ran r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
    struct stat st {};
    EXPECT_NE(stat(data_.File("tokens.json").c_str(), &st), 0) << c.args;
  }
}

}  // namespace
}  // namespace msauth
