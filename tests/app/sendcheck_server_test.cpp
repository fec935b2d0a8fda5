// The sign-in check of an account that names its own sending server, against a real Dovecot and a
// real aiosmtpd: the incoming and the sending server are each signed in to, and a refusal, a server
// that would take the password in the clear or one that does not answer fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/live.h"
#include "imap/dovecot.h"
#include "testing/servers.h"
#include "testing/smtp.h"

namespace app {
namespace {

std::string readAll(const std::string& path) {
  std::ifstream f(path);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

class SendCheckTest : public ::testing::Test {
 protected:
  // The program's root pool is built at its first use and kept: every server's CA is trusted
  // before that.
  static void SetUpTestSuite() {
    dv = new imaptest::Dovecot();
    const std::string user = dv->Account("user177").User;
    for (auto mode : {testkit::SMTPMode::StartTLS, testkit::SMTPMode::Plain}) {
      smtp.push_back(new testkit::SMTPServer(user, imaptest::kPassword, mode));
    }
    cas = new testkit::TempDir();
    std::ofstream f(cas->File("cas.pem"));
    f << readAll(dv->CAFile());
    for (auto* s : smtp) f << readAll(s->CAFile());
    f.close();
    ::setenv("SSL_CERT_FILE", cas->File("cas.pem").c_str(), 1);
  }
  static void TearDownTestSuite() {
    for (auto* s : smtp) delete s;
    smtp.clear();
    delete dv;
    delete cas;
  }
  void SetUp() override {
    ASSERT_EQ(dv->Failure(), "");
    for (auto* s : smtp) ASSERT_EQ(s->Failure(), "") << s->Log();
  }

  // The Dovecot account with its own sending server s: a port other than 465, so STARTTLS.
  imap::Account account(const testkit::SMTPServer& s) const {
    imap::Account a = dv->Account("user177");
    a.SMTP = s.Address();
    return a;
  }

  static inline imaptest::Dovecot* dv;
  static inline std::vector<testkit::SMTPServer*> smtp;  // STARTTLS, plain
  static inline testkit::TempDir* cas;
  base::Context bg = base::Context::Background();
};

TEST_F(SendCheckTest, BothServersSignInAndNothingIsSent) {
  const testkit::SMTPServer& submit = *smtp[0];
  const imap::Account a = account(submit);
  auto in = LiveCheck(cas->Path())(bg, a);
  ASSERT_TRUE(in) << in.error().text;
  auto out = LiveSendCheck()(bg, a);
  ASSERT_TRUE(out) << out.error().text << submit.Log();
  EXPECT_TRUE(submit.Messages().empty());
  // STARTTLS came before the sign-in: no AUTH crossed in the clear.
  EXPECT_NE(submit.ClearText().find("STARTTLS"), std::string::npos) << submit.ClearText();
  EXPECT_EQ(submit.ClearText().find("AUTH"), std::string::npos) << submit.ClearText();
}

TEST_F(SendCheckTest, RefusalsAndServersThatWouldTakeThePasswordInTheClearFail) {
  imap::Account wrong = account(*smtp[0]);
  wrong.Pass = "not the password";
  auto refused = LiveSendCheck()(bg, wrong);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().Is(base::ErrorKind::SignInRefused)) << refused.error().text;

  // A port other than 465 means STARTTLS, which this server does not offer: nothing is said.
  const testkit::SMTPServer& plain = *smtp[1];
  auto clear = LiveSendCheck()(bg, account(plain));
  ASSERT_FALSE(clear);
  EXPECT_EQ(plain.ClearText().find("AUTH"), std::string::npos) << plain.ClearText();

  // Nothing listens there.
  imap::Account gone = account(*smtp[0]);
  gone.SMTP = "127.0.0.1:1";
  auto down = LiveSendCheck()(bg, gone);
  ASSERT_FALSE(down);
  EXPECT_TRUE(down.error().Is(base::ErrorKind::ConnectionRefused)) << down.error().text;
}

}  // namespace
}  // namespace app
