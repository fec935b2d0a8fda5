// The client against a scripted TLS server, for what a real server will not do on demand: a BYE
// greeting, Gmail's labels, oversized literals, a peer that stalls, and a cancel mid-command.
#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "imap/imap.h"
#include "testing/servers.h"
#include "testing/testca.h"

namespace imap {
namespace {

// Answers each command by the first rule whose text starts the command (after the tag);
// "{tag}" in the answer becomes the command's tag. Unmatched commands get "{tag} BAD".
struct rule {
  // A prefix matched against the command text after its tag. The first matching rule wins.
  std::string command;
  // An empty answer makes the server stall instead of replying.
  std::string answer;
};

// A TLS server with a certificate from its own test CA, which roots_ alone trusts. Each connection
// runs serve with copies of the greeting and rules, and every command text is logged for Received.
class Scripted {
 public:
  // Members are built in declaration order, so ca_ and kp_ exist before server_ (declared last)
  // starts taking connections.
  Scripted(std::string greeting, std::vector<rule> rules, const testkit::CertOptions& opts = {})
      : kp_(ca_.Issue(opts)),
        server_(kp_, [this, greeting, rules](testkit::ServerConn& c) { serve(c, greeting, rules); }) {
    roots_.AddPEM(ca_.CertPEM());
  }
  std::string Address() const { return server_.Address(); }
  int Port() const { return server_.Port(); }
  const net::RootPool& Roots() const { return roots_; }
  // Returns a copy taken under mu_, since serve appends while connections are open.
  std::vector<std::string> Received() {
    std::lock_guard lock(mu_);
    return received_;
  }
  // Fulfilled when a command matching a rule with an empty answer arrives (the peer then stalls).
  std::promise<void> stalled;

 private:
  void serve(testkit::ServerConn& c, const std::string& greeting, const std::vector<rule>& rules) {
    // An empty greeting writes nothing, which makes the peer silent from the start.
    if (!c.Write(greeting)) return;
    while (auto line = c.ReadLine()) {
      std::string l = *line;
      while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
      const size_t sp = l.find(' ');
      const std::string tag = l.substr(0, sp);
      // A line with no space has no text after its tag, so a rule with a non-empty prefix cannot
      // match it.
      const std::string rest = sp == std::string::npos ? "" : l.substr(sp + 1);
      {
        std::lock_guard lock(mu_);
        // Commands are recorded before matching, so a stalling or unknown command still appears in
        // Received.
        received_.push_back(rest);
      }
      const rule* r = nullptr;
      for (const rule& x : rules) {
        if (rest.starts_with(x.command)) {
          r = &x;
          break;
        }
      }
      // The stall is announced, then the server waits for the client to close and leaves without
      // answering.
      if (r && r->answer.empty()) {
        stalled.set_value();
        c.WaitForClose();
        return;
      }
      std::string answer = r ? r->answer : "{tag} BAD unknown\r\n";
      // Every occurrence of "{tag}" is replaced; 5 is its length.
      for (size_t at; (at = answer.find("{tag}")) != std::string::npos;) answer.replace(at, 5, tag);
      if (!c.Write(answer)) return;
    }
  }

  testkit::TestCA ca_;
  testkit::KeyPair kp_;
  net::RootPool roots_;
  std::mutex mu_;
  std::vector<std::string> received_;
  testkit::TLSServer server_;
};

// Rules shared by most scripts: LOGIN succeeds, and LOGOUT gets a BYE followed by a tagged OK.
const rule kLogin{"LOGIN", "{tag} OK logged in\r\n"};
const rule kLogout{"LOGOUT", "* BYE bye\r\n{tag} OK\r\n"};

base::Context bg() { return base::Context::Background(); }

// Restores the default limits and resolver that cases replace.
class FakeServer : public ::testing::Test {
 protected:
  void TearDown() override {
    SetLimits(Limits{});
    net::SetResolver(net::Resolver{});
  }
};

TEST_F(FakeServer, ByeGreeting) {
  Scripted s("* BYE Too many connections from your address, please try again later\r\n", {});
  Account a{"T", s.Address(), "me@example.org", "pw", ""};
  auto st = Check(bg(), a, s.Roots());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text,
            "unexpected greeting: * BYE Too many connections from your address, please try aga");
  // After a bad greeting nothing is sent, LOGIN included.
  EXPECT_TRUE(s.Received().empty());  // no sign-in after a bad greeting
}

TEST_F(FakeServer, ConnectErrorsNameTheFailure) {
  // Every lookup fails, so the error must name both the dial step and the resolver's message.
  net::SetResolver([](const base::Context&, const std::string& host)
                        -> base::Result<std::vector<std::string>> {
    return base::Fail("lookup " + host + ": no such host");
  });
  net::RootPool roots;
  auto st = Check(bg(), Account{"T", "imap.nowhere.test", "me@example.org", "pw", ""}, roots);
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().text.find("dial"), std::string::npos) << st.error().text;
  EXPECT_NE(st.error().text.find("no such host"), std::string::npos) << st.error().text;
}

TEST_F(FakeServer, GmailLabelsAndLiteralNames) {
  testkit::CertOptions opts;
  // The certificate names imap.gmail.test, and the resolver below maps that name to loopback so
  // the name check passes.
  opts.dnsNames = {"imap.gmail.test"};
  Scripted s("* OK Gimap ready\r\n",
             {kLogin,
              kLogout,
              {"LIST",
               "* LIST (\\HasNoChildren) \"/\" \"INBOX\"\r\n"
               "* LIST (\\HasChildren \\Noselect) \"/\" \"[Gmail]\"\r\n"
               "* LIST (\\HasNoChildren \\Trash) \"/\" \"[Gmail]/Bin\"\r\n"
               "* LIST (\\HasNoChildren) \"/\" {12}\r\nW\xC3\xBCrk \"2026\"\r\n"
               "{tag} OK Success\r\n"},
              {"EXAMINE", "* FLAGS (\\Seen)\r\n* 2 EXISTS\r\n* OK [UIDVALIDITY 9] ok\r\n{tag} OK\r\n"},
              {"FETCH 1:2 (UID FLAGS INTERNALDATE RFC822.SIZE X-GM-LABELS BODY.PEEK",
               "* 1 FETCH (X-GM-LABELS (\\Inbox \\Important \"two words\" work) UID 41 FLAGS () "
               "RFC822.SIZE 5 BODY[HEADER.FIELDS (FROM)] {3}\r\nF:1)\r\n"
               "* 2 FETCH (X-GM-LABELS (\\Sent Sent) UID 42 FLAGS (\\Seen) RFC822.SIZE 5 "
               "BODY[HEADER.FIELDS (FROM)] {3}\r\nF:2)\r\n"
               "{tag} OK Success\r\n"},
              {"UID FETCH 42", "* 2 FETCH (UID 42 BODY[] {5}\r\nhello)\r\n{tag} OK\r\n"},
              {"UID FETCH 41", "* 1 FETCH (UID 41 BODY[] {5}\r\nworld)\r\n{tag} OK\r\n"}},
             opts);
  const int port = s.Port();
  net::SetResolver([](const base::Context&, const std::string& host)
                        -> base::Result<std::vector<std::string>> {
    if (host == "imap.gmail.test") return std::vector<std::string>{"127.0.0.1"};
    return base::Fail("lookup " + host + ": no such host");
  });
  Account a{"Gmail", "imap.gmail.test:" + std::to_string(port), "me@gmail.com", "pw", ""};
  auto [res, err] = Fetch(bg(), a, s.Roots(), "", 50, nullptr);
  ASSERT_TRUE(err) << err.error().text;
  // The non-selectable "[Gmail]" is left out. "[Gmail]/Bin", flagged \Trash, is System and shown
  // by its last part.
  EXPECT_EQ(res.Boxes, (std::vector<Box>{{"INBOX", "Inbox", imap::BoxKind::Inbox},
                                         {"W\xC3\xBCrk \"2026\"", "W\xC3\xBCrk \"2026\"", imap::BoxKind::Folder},
                                         {"[Gmail]/Bin", "Bin", imap::BoxKind::System}}));
  EXPECT_EQ(res.Validity, 9u);
  ASSERT_EQ(res.Msgs.size(), 2u);
  EXPECT_EQ(res.Msgs[0].UID, 42u);
  // \Sent and \Inbox labels are dropped, and \Important is kept without its backslash.
  EXPECT_EQ(res.Msgs[0].Labels, std::vector<std::string>{"Sent"});
  EXPECT_EQ(res.Msgs[0].Raw, "hello");
  EXPECT_EQ(res.Msgs[1].Labels, (std::vector<std::string>{"Important", "two words", "work"}));
  EXPECT_EQ(res.Msgs[1].Raw, "world");
  // The header is the literal's content, with no line ending added.
  EXPECT_EQ(res.Msgs[1].Header, "F:1");
}

TEST_F(FakeServer, BodiesLongerThanAnnouncedComeBackPartial) {
  Limits lim;
  lim.partial = 10;
  SetLimits(lim);
  // The server announced 9 bytes, then sends 15: Raw is cut and says so.
  Scripted s("* OK ready\r\n",
             {kLogin,
              kLogout,
              {"LIST", "{tag} OK\r\n"},
              {"EXAMINE", "* 1 EXISTS\r\n{tag} OK\r\n"},
              {"FETCH 1:1", "* 1 FETCH (UID 7 RFC822.SIZE 9 BODY[HEADER.FIELDS (FROM)] {3}\r\nF:1)\r\n"
                            "{tag} OK\r\n"},
              {"UID FETCH 7", "* 1 FETCH (UID 7 BODY[] {15}\r\n0123456789abcde)\r\n{tag} OK\r\n"}});
  Account a{"T", s.Address(), "me@example.org", "pw", ""};
  auto [res, err] = Fetch(bg(), a, s.Roots(), "", 50, nullptr);
  ASSERT_TRUE(err) << err.error().text;
  ASSERT_EQ(res.Msgs.size(), 1u);
  EXPECT_EQ(res.Msgs[0].Raw, "0123456789");
  EXPECT_TRUE(res.Msgs[0].Partial);
}

TEST_F(FakeServer, BodiesGoToTheMessagesTheirRepliesName) {
  // Body commands travel ahead of their replies; a reply naming another asked-for message (as
  // a server answering out of order may send) fills that message, and a refused body ends the
  // work with the bodies so far kept and the rest left without.
  Scripted s("* OK ready\r\n",
             {kLogin,
              kLogout,
              {"LIST", "{tag} OK\r\n"},
              {"EXAMINE", "* 3 EXISTS\r\n* OK [UIDVALIDITY 42] ok\r\n{tag} OK\r\n"},
              {"FETCH 1:3", "* 1 FETCH (UID 7 RFC822.SIZE 5)\r\n* 2 FETCH (UID 8 RFC822.SIZE 5)\r\n"
                            "* 3 FETCH (UID 9 RFC822.SIZE 4)\r\n{tag} OK\r\n"},
              {"UID FETCH 9", "* 3 FETCH (UID 9 BODY[] {4}\r\nnine)\r\n"
                              "* 2 FETCH (UID 8 BODY[] {5}\r\neight)\r\n{tag} OK\r\n"},
              {"UID FETCH 8", "{tag} OK\r\n"},
              {"UID FETCH 7", "{tag} NO gone\r\n"}});
  Account a{"T", s.Address(), "me@example.org", "pw", ""};
  auto [res, err] = Fetch(bg(), a, s.Roots(), "", 50, nullptr);
  // UID 7's refusal becomes the fetch error, while the bodies of 9 and 8 are kept.
  ASSERT_FALSE(err);
  EXPECT_EQ(err.error().text, "NO gone");
  ASSERT_EQ(res.Msgs.size(), 3u);
  EXPECT_EQ(res.Msgs[0].Raw, "nine");
  // UID 8's body arrived in the reply to UID FETCH 9, and its own command's empty reply leaves it
  // in place.
  EXPECT_EQ(res.Msgs[1].Raw, "eight");
  EXPECT_EQ(res.Msgs[2].Raw, "");

  // Handed over instead: each message once its own command is done, in the order asked, with
  // the mailbox's validity; what the callback takes is no longer in the result.
  std::vector<std::string> handed;
  // The callback receives the validity (42) and each message. Clearing Raw there empties it in the
  // result too, and the refused UID 7 is never handed over.
  auto [again, err2] = Fetch(bg(), a, s.Roots(), "", 50, nullptr, [&](uint32_t v, Fetched& f) {
    handed.push_back(std::to_string(v) + " " + std::to_string(f.UID) + " " + f.Raw);
    f.Raw.clear();
  });
  EXPECT_FALSE(err2);
  EXPECT_EQ(handed, (std::vector<std::string>{"42 9 nine", "42 8 eight"}));
  ASSERT_EQ(again.Msgs.size(), 3u);
  for (const Fetched& f : again.Msgs) EXPECT_EQ(f.Raw, "") << f.UID;
}

TEST_F(FakeServer, OversizedLiteralsEndTheCommand) {
  Limits lim;
  lim.literal = 10;
  SetLimits(lim);
  // The bytes after an oversized literal look like a tagged OK and an EXISTS: none of them may be
  // read as the server's words.
  const std::string hostile = "a5 OK done\r\n* 99 EXISTS\r\n";
  Scripted s("* OK ready\r\n",
             {kLogin,
              kLogout,
              {"LIST", "{tag} OK\r\n"},
              {"EXAMINE", "* 2 EXISTS\r\n{tag} OK\r\n"},
              {"FETCH 1:2",
               "* 1 FETCH (UID 7 RFC822.SIZE 11 BODY[HEADER.FIELDS (FROM)] {10}\r\n"
               "From: x@yz)\r\n"
               "* 2 FETCH (UID 8 RFC822.SIZE 9 BODY[HEADER.FIELDS (FROM)] {4}\r\nF:22)\r\n"
               "{tag} OK\r\n"},
              {"UID FETCH 8", "* 2 FETCH (UID 8 BODY[] {10}\r\n0123456789)\r\n{tag} OK\r\n"},
              {"UID FETCH 7", "* 1 FETCH (UID 7 BODY[] {" + std::to_string(hostile.size()) +
                                  "}\r\n" + hostile + ")\r\n{tag} OK\r\n"}});
  Account a{"T", s.Address(), "me@example.org", "pw", ""};
  auto [res, err] = Fetch(bg(), a, s.Roots(), "", 50, nullptr);
  ASSERT_FALSE(err);
  EXPECT_EQ(err.error().text, "imap: response too long");
  ASSERT_EQ(res.Msgs.size(), 2u);
  // UID 8 is newer, so its body command runs first and completes before the oversized one.
  EXPECT_EQ(res.Msgs[0].UID, 8u);
  EXPECT_EQ(res.Msgs[0].Header, "F:22");
  EXPECT_EQ(res.Msgs[0].Raw, "0123456789");  // exactly at the limit
  EXPECT_EQ(res.Msgs[1].UID, 7u);
  // "From: x@yz" is 10 bytes, exactly at the limit, so it is accepted.
  EXPECT_EQ(res.Msgs[1].Header, "From: x@yz");
  EXPECT_EQ(res.Msgs[1].Raw, "");
}

TEST_F(FakeServer, StalledPeerTimesOut) {
  Limits lim;
  // The greeting and each command get 300 ms before timing out.
  lim.greeting = std::chrono::milliseconds(300);
  lim.command = std::chrono::milliseconds(300);
  SetLimits(lim);
  {
    // The silent server sends no greeting. It goes out of scope before the next server starts.
    Scripted silent("", {});
    Account a{"T", silent.Address(), "me@example.org", "pw", ""};
    auto st = Check(bg(), a, silent.Roots());
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().text.find("i/o timeout"), std::string::npos) << st.error().text;
  }
  // EXAMINE stalls, so the command deadline, not the greeting one, ends the fetch.
  Scripted s("* OK ready\r\n", {kLogin, kLogout, {"LIST", "{tag} OK\r\n"}, {"EXAMINE", ""}});
  Account a{"T", s.Address(), "me@example.org", "pw", ""};
  auto [res, err] = Fetch(bg(), a, s.Roots(), "", 50, nullptr);
  ASSERT_FALSE(err);
  EXPECT_NE(err.error().text.find("i/o timeout"), std::string::npos) << err.error().text;
}

TEST_F(FakeServer, CancelEndsAWaitingCommand) {
  Scripted s("* OK ready\r\n", {kLogin, kLogout, {"LIST", ""}});
  Account a{"T", s.Address(), "me@example.org", "pw", ""};
  // The cancelable context is captured by reference, and done.get below joins the thread before
  // the context goes away.
  base::Context ctx = bg().WithCancel();
  auto stalled = s.stalled.get_future();
  auto done = std::async(std::launch::async, [&] { return Fetch(ctx, a, s.Roots(), "", 50, nullptr); });
  // Waiting for the stall ensures the cancel lands while LIST is awaiting its reply.
  stalled.wait();
  ctx.Cancel();
  auto [res, err] = done.get();  // the default 90-second deadline is far away
  ASSERT_FALSE(err);
  // The error is not a timeout, so the cancel, not a deadline, ended the command, and no mailboxes
  // were listed.
  EXPECT_EQ(err.error().text.find("i/o timeout"), std::string::npos) << err.error().text;
  EXPECT_TRUE(res.Boxes.empty());
}

}  // namespace
}  // namespace imap
