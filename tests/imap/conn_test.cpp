// The client's reading, commands and sign-in, driven by fixed server scripts in memory.
#include <gtest/gtest.h>

#include "absl/strings/escaping.h"
#include "imap/imap.h"
#include "imap/memstream.h"

namespace imap {
namespace {

using imaptest::memState;
using imaptest::memStream;

// The memory state is shared between the test and the stream inside Conn, so the test can read
// what the client wrote (out) after the Conn has used it.
struct scripted {
  std::shared_ptr<memState> st = std::make_shared<memState>();
  std::unique_ptr<Conn> conn;
};

// A connection whose server sends the greeting and then the given bytes, whatever is asked.
scripted open(const std::string& server, size_t chunk = 7) {
  // Every script starts with the OK greeting NewConn expects. The chunk size goes to the memory
  // stream, and the tests vary it to split the input differently.
  scripted s;
  s.st->in = "* OK ready\r\n" + server;
  s.st->chunk = chunk;
  auto c = NewConn(std::make_unique<memStream>(s.st));
  EXPECT_TRUE(c) << c.error().text;
  // If NewConn failed, conn stays empty and the EXPECT above reports why.
  if (c) s.conn = std::move(*c);
  return s;
}

// read() returns one response: its text with each literal's bytes cut out and the "{n}" marker
// kept and followed by a space, plus the literals in order. For example, "{8}\r\n" followed by A,
// blank, quote, b, quote, CR, LF, c gives exactly 8 bytes. The "\r\n" after them ends the line, so
// the text ends in "{8} ". A brace counts only when "{digits}" ends the line.
TEST(Read, LiteralsAndTheirContinuations) {
  struct {
    const char* name;
    std::string in;
    std::string text;
    std::vector<std::string> literals;
  } cases[] = {
      {"plain", "* 3 EXISTS\r\n", "* 3 EXISTS", {}},
      {"bare LF and stray CRs", "* OK x\r\r\n", "* OK x", {}},
      {"mailbox name as literal", "* LIST () \"/\" {8}\r\nA \"b\"\r\nc\r\n",
       "* LIST () \"/\" {8} ", {"A \"b\"\r\nc"}},
      {"two literals", "* 1 FETCH (BODY[HEADER] {3}\r\nab\nBODY[] {2}\r\nxy)\r\n",
       "* 1 FETCH (BODY[HEADER] {3} BODY[] {2} )", {"ab\n", "xy"}},
      {"empty literal", "* 1 FETCH (X {0}\r\n)\r\n", "* 1 FETCH (X {0} )", {""}},
      {"non-synchronising form is not read", "* X {5+}\r\n", "* X {5+}", {}},
      {"not a number", "* X {1a}\r\n", "* X {1a}", {}},
      {"brace not at the end", "* X {5} y\r\n", "* X {5} y", {}},
  };
  for (const auto& c : cases) {
    // Each case runs with 1-, 4- and 4096-byte chunks, so the results must not depend on where
    // reads split the input.
    for (size_t chunk : {1, 4, 4096}) {
      auto s = open(c.in, chunk);
      auto r = s.conn->read();
      ASSERT_TRUE(r) << c.name << ": " << r.error().text;
      EXPECT_EQ(r->text, c.text) << c.name;
      EXPECT_EQ(r->literals, c.literals) << c.name;
    }
  }
}

TEST(Read, ErrorsEndTheResponse) {
  // Ten bytes are announced but five arrive before the script ends. The read fails with EOF rather
  // than returning a partial response.
  auto s = open("* 1 FETCH (BODY[] {10}\r\nshort");
  auto r = s.conn->read();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "EOF");
  // A literal announced past the limit is not read, nor are its bytes taken for responses.
  for (const char* big : {"* X {33554433}\r\n* 1 EXISTS\r\n", "* X {99999999999999999999999}\r\n"}) {
    // Both announcements fail with the same error. The "* 1 EXISTS" after the first is never
    // reached as a response.
    auto o = open(big);
    auto ro = o.conn->read();
    ASSERT_FALSE(ro) << big;
    EXPECT_EQ(ro.error().text, "imap: response too long") << big;
  }
  Limits lim;
  lim.line = 64;
  // The line limit is lowered only while this connection is opened and is restored before reading.
  // The read still fails, so the connection keeps the limits in force when it was made, and other
  // tests see the defaults again.
  SetLimits(lim);
  auto t = open("* " + std::string(100, 'x') + "\r\n");
  SetLimits(Limits{});
  auto r2 = t.conn->read();
  ASSERT_FALSE(r2);
  EXPECT_EQ(r2.error().text, "imap: response line too long");
}

// Only "* OK" and "* PREAUTH" are accepted, and case matters ("* ok" fails). A refused greeting is
// quoted cut to 60 characters: "* BYE " plus 60 x keeps 54 x. In the last row, 6 + 27 characters
// plus three two-byte characters plus 24 y make 60 characters but 63 bytes, so the cut counts
// characters and never splits one.
TEST(Greeting, Cases) {
  struct {
    std::string greeting;
    std::string err;  // empty: accepted
  } cases[] = {
      {"* OK [CAPABILITY IMAP4rev1] hi\r\n", ""},
      {"* PREAUTH welcome\r\n", ""},
      {"* BYE too many connections\r\n", "unexpected greeting: * BYE too many connections"},
      {"* ok lower\r\n", "unexpected greeting: * ok lower"},
      {"* BYE " + std::string(60, 'x') + "\r\n", "unexpected greeting: * BYE " + std::string(54, 'x')},
      {"* BYE " + std::string(27, 'x') + "\xC3\xA4\xC3\xA4\xC3\xA4yyyyyyyyyyyyyyyyyyyyyyyyyyyyy\r\n",
       "unexpected greeting: * BYE " + std::string(27, 'x') + "\xC3\xA4\xC3\xA4\xC3\xA4" +
           "yyyyyyyyyyyyyyyyyyyyyyyy"},
  };
  for (const auto& c : cases) {
    auto st = std::make_shared<memState>();
    st->in = c.greeting;
    auto conn = NewConn(std::make_unique<memStream>(st));
    if (c.err.empty()) {
      EXPECT_TRUE(conn) << c.greeting;
    } else {
      ASSERT_FALSE(conn) << c.greeting;
      EXPECT_EQ(conn.error().text, c.err);
    }
  }
}

TEST(Cmd, TagsStatusesAndContinuations) {
  // The script answers a1 with a lower-case "ok", asks a2 for a continuation before refusing it,
  // and ends a3 with "OKAY", which is not "OK".
  auto s = open(
      "* CAPABILITY IMAP4rev1 move UIDPLUS\r\n"
      "a1 ok done\r\n"
      "+ go on\r\n"
      "* 2 EXPUNGE\r\n"
      "a2 NO [CANNOT] not now\r\n"
      "a3 OKAY\r\n");
  auto r1 = s.conn->cmd("CAPABILITY");
  // err is a status that converts to true on success, so a lower-case "ok" counts as success.
  EXPECT_TRUE(r1.err);
  ASSERT_EQ(r1.resps.size(), 1u);
  auto r2 = s.conn->cmd("NOOP %s %d", "x", 5);
  ASSERT_FALSE(r2.err);
  // The error text is the tagged reply without its tag.
  EXPECT_EQ(r2.err.error().text, "NO [CANNOT] not now");
  ASSERT_TRUE(AsRefused(r2.err.error()));
  EXPECT_EQ(AsRefused(r2.err.error())->Reply, "NO [CANNOT] not now");
  ASSERT_EQ(r2.resps.size(), 1u);  // kept although the command failed
  EXPECT_EQ(r2.resps[0].text, "* 2 EXPUNGE");
  EXPECT_TRUE(s.conn->cmd("X").err);
  // Commands are tagged a1, a2, a3 in turn, and the format arguments are filled in printf style.
  // The bare "\r\n" after the NOOP is the answer to "+ go on".
  EXPECT_EQ(s.st->out, "a1 CAPABILITY\r\na2 NOOP x 5\r\n\r\na3 X\r\n");
  EXPECT_EQ(s.conn->tag, 3);
  auto e = s.conn->cmd("Y");  // the script is over
  ASSERT_FALSE(e.err);
  // When the script runs out, the failure is not a refusal, so callers can tell a server's NO from
  // a lost connection.
  EXPECT_FALSE(AsRefused(e.err.error()));
}

TEST(Cmd, LineBreaksInArgumentsAreNeverSent) {
  auto s = open("a1 OK\r\n");
  // Each name holds CR LF, a bare LF or a NUL byte. The check applies to the finished command
  // line, after quoting.
  for (std::string name : {std::string("x\r\na9 DELETE INBOX"), std::string("x\ny"), std::string("x\0y", 3)}) {
    auto r = s.conn->cmd("SELECT %s", quote(name));
    ASSERT_FALSE(r.err);
    EXPECT_EQ(r.err.error().text, "imap: a command cannot hold a line break");
  }
  Account a{"A", "h", "me@example.org", "pass\r\na2 LOGOUT", ""};
  // A password with CRLF is refused the same way. The empty output proves that neither the SELECTs
  // nor the LOGIN reached the wire.
  EXPECT_FALSE(s.conn->signIn(a));
  EXPECT_EQ(s.st->out, "");
}

TEST(Caps, UpperCasedWordsOrNothing) {
  // Each caps() call sends CAPABILITY. The first gathers the advertised words and skips the "* OK
  // x" line. The second meets "a2 BAD" and gives an empty set instead of an error.
  auto s = open("* CAPABILITY IMAP4rev1 move  UIDPLUS\r\n* OK x\r\na1 OK\r\na2 BAD no\r\n");
  // Words are upper-cased and the double blank yields no empty word.
  EXPECT_EQ(s.conn->caps(), (std::set<std::string>{"IMAP4REV1", "MOVE", "UIDPLUS"}));
  EXPECT_TRUE(s.conn->caps().empty());
}

TEST(SignIn, PasswordIsQuotedAndNeverInTheError) {
  Account a{"A", "h", "me@example.org", R"(se"cr\et)", ""};
  auto s = open("a1 NO [AUTHENTICATIONFAILED] Authentication failed.\r\n");
  auto st = s.conn->signIn(a);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text, "sign-in refused ([AUTHENTICATIONFAILED] Authentication failed.)");
  EXPECT_TRUE(st.error().Is(base::ErrorKind::SignInRefused));
  // User and password go as quoted strings, with the quote and the backslash escaped by a
  // backslash.
  EXPECT_EQ(s.st->out, "a1 LOGIN \"me@example.org\" \"se\\\"cr\\\\et\"\r\n");
  // The error carries the server's text after NO or BAD in parentheses, trimmed, and never the
  // password; "cr" appears only in the password.
  EXPECT_EQ(st.error().text.find("cr"), std::string::npos);

  auto bad = open("a1 BAD  syntax \r\n");
  EXPECT_EQ(bad.conn->signIn(a).error().text, "sign-in refused (syntax)");
  auto ok = open("a1 OK [CAPABILITY IMAP4rev1] Logged in\r\n");
  EXPECT_TRUE(ok.conn->signIn(a));
  auto gone = open("");
  EXPECT_EQ(gone.conn->signIn(a).error().text, "EOF");  // network errors pass unchanged
}

TEST(SignIn, XOAuth2) {
  Account a{"MS", "outlook.office365.com", "me@hotmail.com", "", "client", "ya29-secret"};
  // The expected blob is base64 of the user, the bearer token and the separator bytes exactly as
  // built here; it goes on the AUTHENTICATE line itself.
  const std::string blob = absl::Base64Escape(std::string("user=me@hotmail.com\x01") +
                                              "auth=Bearer ya29-secret\x01\x01");
  auto s = open("a1 OK done\r\n");
  EXPECT_TRUE(s.conn->signIn(a));
  EXPECT_EQ(s.st->out, "a1 AUTHENTICATE XOAUTH2 " + blob + "\r\n");

  // The error challenge is answered with an empty line, then the refusal ends the command.
  auto r = open("+ eyJzdGF0dXMiOiI0MDEifQ==\r\na1 NO AUTHENTICATE failed.\r\n");
  auto st = r.conn->signIn(a);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text, "sign-in refused (AUTHENTICATE failed.)");
  EXPECT_EQ(r.st->out, "a1 AUTHENTICATE XOAUTH2 " + blob + "\r\n\r\n");
  EXPECT_EQ(st.error().text.find("secret"), std::string::npos);

  a.Token.clear();
  // With no token, signIn fails at once and sends nothing, not even AUTHENTICATE.
  auto n = open("a1 OK\r\n");
  auto ns = n.conn->signIn(a);
  ASSERT_FALSE(ns);
  EXPECT_EQ(ns.error().text, "not signed in");
  EXPECT_EQ(n.st->out, "");
}

TEST(Boxes, GmailListSortedAndFiltered) {
  // The listing mixes Gmail's "[Gmail]/" and "[Google Mail]/" folders, a name sent as a literal, a
  // NIL delimiter, special-use attributes, and a \Noselect and a \NonExistent entry. An unrelated
  // FLAGS response is mixed in too.
  auto s = open(
      "* LIST (\\HasNoChildren) \"/\" \"INBOX\"\r\n"
      "* LIST (\\HasChildren \\Noselect) \"/\" \"[Gmail]\"\r\n"
      "* LIST (\\All \\HasNoChildren) \"/\" \"[Gmail]/All Mail\"\r\n"
      "* LIST (\\HasNoChildren) \"/\" \"[Gmail]/Important\"\r\n"
      "* LIST (\\HasNoChildren \\Trash) \"/\" \"[Gmail]/Trash\"\r\n"
      "* LIST (\\HasNoChildren) \"/\" \"zeta\"\r\n"
      "* LIST (\\HasNoChildren) \"/\" {11}\r\nAlpha \"q\" 1\r\n"
      "* LIST (\\NonExistent) \"/\" \"gone\"\r\n"
      "* LIST (\\HasNoChildren) NIL \"Entw&APw-rfe\"\r\n"
      "* LIST (\\HasNoChildren) \"/\" \"[Google Mail]/Spam\"\r\n"
      "* LIST (\\Sent) \"/\" \"Sent\"\r\n"
      "* FLAGS (whatever)\r\n"
      "a1 OK LIST done\r\n");
  auto boxes = s.conn->Boxes();
  ASSERT_TRUE(boxes);
  std::vector<std::tuple<std::string, std::string, BoxKind>> got;
  for (const Box& b : *boxes) got.emplace_back(b.Name, b.Label, b.Kind);
  // The expected order is INBOX first, then plain folders, then system folders, each group ordered
  // by label. Labels lose the Gmail prefix, the literal name keeps its quotes, and the
  // Entw&APw-rfe label is shown decoded. "[Gmail]" and "gone" are dropped.
  EXPECT_EQ(got, (std::vector<std::tuple<std::string, std::string, BoxKind>>{
                     {"INBOX", "Inbox", imap::BoxKind::Inbox},
                     {"Alpha \"q\" 1", "Alpha \"q\" 1", imap::BoxKind::Folder},
                     {"Entw&APw-rfe", "Entwürfe", imap::BoxKind::Folder},
                     {"zeta", "zeta", imap::BoxKind::Folder},
                     {"[Gmail]/All Mail", "All Mail", imap::BoxKind::System},
                     {"[Gmail]/Important", "Important", imap::BoxKind::System},
                     {"Sent", "Sent", imap::BoxKind::System},
                     {"[Google Mail]/Spam", "Spam", imap::BoxKind::System},
                     {"[Gmail]/Trash", "Trash", imap::BoxKind::System},
                 }));
  // An unquoted, lower-case "inbox" is still recognised as the Inbox.
  auto lowerInbox = open("* LIST () \".\" inbox\r\na1 OK\r\n");
  auto lb = lowerInbox.conn->Boxes();
  ASSERT_TRUE(lb);
  ASSERT_EQ(lb->size(), 1u);
  EXPECT_EQ((*lb)[0].Label, "Inbox");
  EXPECT_EQ((*lb)[0].Kind, BoxKind::Inbox);
  // A refused LIST makes Boxes fail.
  EXPECT_FALSE(open("a1 NO nope\r\n").conn->Boxes());
}

TEST(Latest, GmailAddsLabelsAndSkipsUnwantedBodies) {
  // The script answers EXAMINE with 3 messages and UIDVALIDITY 77. It answers the header fetch for
  // messages 2 and 3, then the body fetch for UID 30.
  auto s = open(
      "* 3 EXISTS\r\n* OK [UIDVALIDITY 77] ok\r\na1 OK [READ-ONLY] done\r\n"
      "* 2 FETCH (UID 20 FLAGS (\\Seen \\Answered) INTERNALDATE \"01-Jan-2026 00:00:00 +0000\" RFC822.SIZE 9 "
      "X-GM-LABELS (\\Inbox work) BODY[HEADER.FIELDS (FROM)] {4}\r\nF: 2\r\n)\r\n"
      "* 3 FETCH (UID 30 FLAGS () RFC822.SIZE 7 X-GM-LABELS () BODY[HEADER.FIELDS (FROM)] {4}\r\n"
      "F: 3\r\n)\r\n"
      "a2 OK done\r\n"
      "* 3 FETCH (UID 30 BODY[] {7}\r\nbody 30)\r\na3 OK\r\n");
  Account gmail{"Gmail", "imap.gmail.com", "me@gmail.com", "pw", ""};
  // An empty mailbox name opens INBOX here. With 3 messages and 2 wanted, the fetch covers
  // sequence numbers 2:3. The callback picks the UIDs whose whole body is fetched, and only 30 is
  // picked.
  auto [res, err] = s.conn->Latest(gmail, "", 2, [](uint32_t uid) { return uid == 30; });
  ASSERT_TRUE(err) << err.error().text;
  // The box is opened with EXAMINE, and headers and body use BODY.PEEK, so the server marks
  // nothing as seen. X-GM-LABELS is requested because the account is Gmail.
  EXPECT_EQ(s.st->out,
            "a1 EXAMINE \"INBOX\"\r\n"
            "a2 FETCH 2:3 (UID FLAGS INTERNALDATE RFC822.SIZE X-GM-LABELS BODY.PEEK[HEADER.FIELDS "
            "(FROM TO CC SUBJECT DATE MESSAGE-ID REPLY-TO REFERENCES)])\r\n"
            "a3 UID FETCH 30 (BODY.PEEK[])\r\n");
  EXPECT_EQ(res.Validity, 77u);
  ASSERT_EQ(res.Msgs.size(), 2u);
  // Messages come back newest first, UID 30 before 20.
  EXPECT_EQ(res.Msgs[0].UID, 30u);
  EXPECT_EQ(res.Msgs[0].Raw, "body 30");
  EXPECT_FALSE(res.Msgs[0].Seen);
  EXPECT_FALSE(res.Msgs[0].Answered);
  // Without INTERNALDATE the date stays at the zero time.
  EXPECT_EQ(res.Msgs[0].Date, base::kZeroTime);
  EXPECT_EQ(res.Msgs[1].UID, 20u);
  EXPECT_TRUE(res.Msgs[1].Seen);
  EXPECT_TRUE(res.Msgs[1].Answered);
  EXPECT_EQ(res.Msgs[1].Header, "F: 2");
  // The \Inbox label is dropped, and only "work" remains.
  EXPECT_EQ(res.Msgs[1].Labels, std::vector<std::string>{"work"});
  // The INTERNALDATE is parsed to this many Unix seconds.
  EXPECT_EQ(res.Msgs[1].Date, absl::FromUnixSeconds(1767225600));
  // Message 20 was not picked by the callback, so it has no body.
  EXPECT_TRUE(res.Msgs[1].Raw.empty());
}

TEST(TrashBox, ByAttributeOrByName) {
  struct {
    const char* name;
    std::string list;
    std::string want;  // empty: no Trash
  } cases[] = {
      {"attribute wins over names",
       "* LIST () \"/\" Trash\r\n* LIST (\\Trash) \"/\" \"Bin \\\"x\\\"\"\r\n", "Bin \"x\""},
      {"name in the server's spelling", "* LIST () \"/\" Bin\r\n* LIST () \"/\" \"deleted items\"\r\n",
       "deleted items"},
      {"first name of the list", "* LIST () \".\" INBOX.Trash\r\n* LIST () \".\" Deleted\r\n",
       "Deleted"},
      {"unselectable Trash passed over",
       "* LIST (\\Noselect \\Trash) \"/\" Trash\r\n* LIST () \"/\" Archive\r\n", ""},
      {"none", "* LIST () \"/\" INBOX\r\n", ""},
  };
  for (const auto& c : cases) {
    auto s = open(c.list + "a1 OK\r\n");
    // trashBox lists the folders itself, so each script needs only the LIST replies and the tagged
    // OK.
    auto got = s.conn->trashBox();
    if (c.want.empty()) {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error().text, "this account has no Trash folder");
    } else {
      ASSERT_TRUE(got) << c.name << ": " << got.error().text;
      EXPECT_EQ(*got, c.want) << c.name;
    }
  }
}

}  // namespace
}  // namespace imap
