// Sending with STARTTLS against aiosmtpd: the upgrade works, and every way it can go wrong ends
// the dialogue before the sign-in or the message could cross the wire in the clear.
#include <gtest/gtest.h>

#include "absl/strings/escaping.h"

#include "mailout/mailout.h"
#include "testing/smtp.h"

namespace mailout {
namespace {

Message reply() {
  return Message{.From = testkit::kSMTPUser, .To = "ann@example.net", .Subject = "Re: x",
                 .Body = "Yes.\n"};
}

base::Status send(const testkit::SMTPServer& s, const net::RootPool& roots, const Message* m) {
  return Send(base::Context::Background(), {s.Address(), Security::StartTLS},
              {s.User(), s.Password()}, roots, m);
}

TEST(StartTLSTest, TheMessageGoesOutAfterTheUpgradeAndOnlyEHLOAndSTARTTLSAreSaidInTheClear) {
  testkit::SMTPServer server(testkit::SMTPMode::StartTLS);
  ASSERT_EQ(server.Failure(), "");
  Message m = reply();
  auto st = send(server, server.Roots(), &m);
  ASSERT_TRUE(st) << st.error().text << "\n" << server.Log();
  ASSERT_TRUE(server.WaitForMessages(1));
  EXPECT_EQ(server.Messages()[0].to, std::vector<std::string>{"ann@example.net"});
  EXPECT_EQ(server.ClearText(), "EHLO localhost\r\nSTARTTLS\r\n");
  // Greeted again over TLS: what was learned in the clear is not trusted.
  EXPECT_TRUE(server.SessionLog().starts_with("EHLO localhost\r\nAUTH PLAIN ")) << server.SessionLog();
}

TEST(StartTLSTest, ASignInTestAlsoUpgradesFirst) {
  testkit::SMTPServer server(testkit::SMTPMode::StartTLS);
  ASSERT_EQ(server.Failure(), "");
  auto st = send(server, server.Roots(), nullptr);
  ASSERT_TRUE(st) << st.error().text;
  EXPECT_EQ(server.ClearText(), "EHLO localhost\r\nSTARTTLS\r\n");
}

// The server records what it got before TLS; AUTH and MAIL must never be among it.
TEST(StartTLSTest, EveryFailedUpgradeEndsBeforeTheSignIn) {
  net::RootPool strangers;
  struct Case {
    const char* name;
    testkit::SMTPMode mode;
    bool trusted;
    std::string want;
  } cases[] = {
      {"not offered", testkit::SMTPMode::Plain, true, "the mail server does not offer STARTTLS"},
      {"untrusted certificate", testkit::SMTPMode::StartTLS, false,
       "tls: failed to verify certificate"},
      {"answer before the handshake", testkit::SMTPMode::Inject, true,
       "the mail server answered before TLS began"},
  };
  for (const Case& c : cases) {
    testkit::SMTPServer server(c.mode);
    ASSERT_EQ(server.Failure(), "") << c.name;
    Message m = reply();
    auto st = send(server, c.trusted ? server.Roots() : strangers, &m);
    ASSERT_FALSE(st) << c.name;
    EXPECT_NE(st.error().text.find(c.want), std::string::npos) << c.name << ": " << st.error().text;
    const std::string clear = server.ClearText();
    EXPECT_EQ(clear.find("AUTH"), std::string::npos) << c.name << ": " << clear;
    EXPECT_EQ(clear.find("MAIL"), std::string::npos) << c.name << ": " << clear;
    EXPECT_TRUE(server.Messages().empty()) << c.name;
  }
}

// XOAUTH2 over STARTTLS, as Outlook.com's submission server takes it: the one line with the
// token, and a refusal that comes as a challenge which is answered with an empty line.
TEST(XOAuth2Test, TheTokenGoesInOneLineAndARefusalIsTheServersWords) {
  testkit::SMTPServer server(testkit::SMTPMode::StartTLS, "at-send-1");
  ASSERT_EQ(server.Failure(), "");
  Message m = reply();
  auto st = Send(base::Context::Background(), {server.Address(), Security::StartTLS},
                 {server.User(), "", "at-send-1"}, server.Roots(), &m);
  ASSERT_TRUE(st) << st.error().text << "\n" << server.Log();
  const std::string line =
      "AUTH XOAUTH2 " +
      absl::Base64Escape(std::string("user=") + server.User() + "\x01" "auth=Bearer at-send-1\x01\x01") +
      "\r\n";
  EXPECT_NE(server.SessionLog().find(line), std::string::npos) << server.SessionLog();
  ASSERT_TRUE(server.WaitForMessages(1));

  testkit::SMTPServer strict(testkit::SMTPMode::StartTLS, "at-send-1");
  ASSERT_EQ(strict.Failure(), "");
  st = Send(base::Context::Background(), {strict.Address(), Security::StartTLS},
            {strict.User(), "", "at-stale"}, strict.Roots(), &m);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text, "sign-in refused (535 5.7.3 Authentication unsuccessful)");
  EXPECT_TRUE(st.error().Is(base::ErrorKind::SignInRefused));
  EXPECT_TRUE(strict.Messages().empty());
}

}  // namespace
}  // namespace mailout
