// The SMTP dialogue against a scripted server, for what no real server does on demand: hanging
// up or going silent at each step, a challenge PLAIN cannot answer, a refused greeting.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "mailout/mailout.h"
#include "testing/servers.h"

namespace mailout {
namespace {

using namespace std::chrono_literals;

// Where the scripted server stops answering, and how.
enum class Misstep { None, HangUp, Stall };

struct Script {
  std::string greeting = "220 fake ESMTP\r\n";
  std::string at;  // the command (or "." for the end of the data) where the misstep happens
  Misstep misstep = Misstep::None;
  std::string authReply = "235 2.7.0 ok\r\n";
};

class FakeSMTP {
 public:
  explicit FakeSMTP(Script s)
      : script_(std::move(s)), server_(ca_.Issue(), [this](testkit::ServerConn& c) { serve(c); }) {
    roots_.AddPEM(ca_.CertPEM());
  }
  std::string Address() const { return server_.Address(); }
  const net::RootPool& Roots() const { return roots_; }
  std::vector<std::string> Seen() {
    std::lock_guard lock(mu_);
    return seen_;
  }

 private:
  // Returns false when the script says to stop here.
  bool step(testkit::ServerConn& c, const std::string& what) {
    if (what != script_.at || script_.misstep == Misstep::None) return true;
    if (script_.misstep == Misstep::Stall) c.WaitForClose();
    return false;  // leaving the handler closes the connection
  }

  void serve(testkit::ServerConn& c) {
    if (!step(c, "greeting")) return;
    c.Write(script_.greeting);
    while (auto line = c.ReadLine()) {
      std::string cmd = line->substr(0, line->find_first_of(" \r\n"));
      {
        std::lock_guard lock(mu_);
        seen_.push_back(cmd);
      }
      if (!step(c, cmd)) return;
      if (cmd == "EHLO") {
        c.Write("250-fake\r\n250-AUTH PLAIN\r\n250 8BITMIME\r\n");
      } else if (cmd == "AUTH") {
        c.Write(script_.authReply);
      } else if (cmd == "DATA") {
        c.Write("354 go on\r\n");
        while (auto l = c.ReadLine()) {
          if (*l == ".\r\n") break;
        }
        if (!step(c, ".")) return;
        c.Write("250 2.0.0 queued\r\n");
      } else if (cmd == "QUIT") {
        c.Write("221 bye\r\n");
        return;
      } else if (cmd == "MAIL" || cmd == "RCPT") {
        c.Write("250 ok\r\n");
      } else {
        c.Write("500 what?\r\n");
      }
    }
  }

  Script script_;
  testkit::TestCA ca_;
  net::RootPool roots_;
  std::mutex mu_;
  std::vector<std::string> seen_;
  testkit::TLSServer server_;
};

Message reply() {
  return Message{
      .From = "me@example.org", .To = "ann@example.net", .Subject = "Re: x", .Body = "hi"};
}

TEST(DialogueTest, TheFullDialogueSucceeds) {
  FakeSMTP fake({});
  Message m = reply();
  auto st =
      Send(base::Context::Background(), {fake.Address()}, {"me@example.org", "pw"}, fake.Roots(), &m);
  ASSERT_TRUE(st) << st.error().text;
  EXPECT_EQ(fake.Seen(),
            (std::vector<std::string>{"EHLO", "AUTH", "MAIL", "RCPT", "DATA", "QUIT"}));
}

// A server that hangs up at any step before it has taken the message never lets a reply count
// as sent; once it has accepted the data (250), the reply is sent, whatever QUIT then meets.
TEST(DialogueTest, AHangUpBeforeTheDataIsAcceptedFailsTheSend) {
  // A hang-up is no refusal: neither the sign-in nor the address is blamed for it.
  struct Case {
    std::string at, wantPrefix;
  } cases[] = {
      {"greeting", "EOF"},
      {"EHLO", "sign-in refused ("},
      {"AUTH", "sign-in refused (EOF)"},
      {"MAIL", "EOF"},
      {"RCPT", "the server would not accept ann@example.net (EOF)"},
      {"DATA", "EOF"},
      {".", "EOF"},
      {"QUIT", ""},
  };
  for (const Case& c : cases) {
    FakeSMTP fake({.at = c.at, .misstep = Misstep::HangUp});
    Message m = reply();
    auto st =
        Send(base::Context::Background(), {fake.Address()}, {"me@example.org", "pw"}, fake.Roots(), &m);
    if (c.wantPrefix.empty()) {
      EXPECT_TRUE(st) << c.at << ": " << st.error().text;
      continue;
    }
    ASSERT_FALSE(st) << c.at;
    EXPECT_TRUE(st.error().text.starts_with(c.wantPrefix)) << c.at << ": " << st.error().text;
    EXPECT_TRUE(st.error().Is(base::ErrorKind::Failed)) << c.at << ": " << st.error().text;
  }
}

TEST(DialogueTest, CancellingWhileTheServerStallsEndsTheSendAtOnce) {
  for (std::string at : {"greeting", "AUTH", "."}) {
    FakeSMTP fake({.at = at, .misstep = Misstep::Stall});
    base::Context ctx = base::Context::Background().WithCancel();
    std::thread cancel([ctx] {
      std::this_thread::sleep_for(300ms);
      ctx.Cancel();
    });
    Message m = reply();
    const auto start = std::chrono::steady_clock::now();
    auto st = Send(ctx, {fake.Address()}, {"me@example.org", "pw"}, fake.Roots(), &m);
    const auto took = std::chrono::steady_clock::now() - start;
    cancel.join();
    ASSERT_FALSE(st) << at;
    EXPECT_NE(st.error().text.find("context canceled"), std::string::npos)
        << at << ": " << st.error().text;
    EXPECT_LT(took, 10s) << at;
  }
}

TEST(DialogueTest, AChallengeIsCancelledAndTheClientQuits) {
  FakeSMTP fake({.authReply = "334 \r\n"});
  auto st = Send(base::Context::Background(), {fake.Address()}, {"me@example.org", "pw"}, fake.Roots(),
                 nullptr);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text, "sign-in refused (unexpected challenge from the mail server)");
  EXPECT_TRUE(st.error().Is(base::ErrorKind::SignInRefused));
  EXPECT_EQ(fake.Seen(), (std::vector<std::string>{"EHLO", "AUTH", "*", "QUIT"}));
}

TEST(DialogueTest, ARefusedGreetingIsReturnedAsTheServerSaidIt) {
  FakeSMTP fake({.greeting = "554 5.3.2 not now\r\n"});
  Message m = reply();
  auto st =
      Send(base::Context::Background(), {fake.Address()}, {"me@example.org", "pw"}, fake.Roots(), &m);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text, "554 5.3.2 not now");
  EXPECT_TRUE(fake.Seen().empty());
}

TEST(DialogueTest, AMalformedServerAddressIsReturned) {
  Message m = reply();
  net::RootPool none;
  auto st = Send(base::Context::Background(), {"smtp.example.org"}, {"u", "p"}, none, &m);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text, "address smtp.example.org: missing port in address");
}

}  // namespace
}  // namespace mailout
