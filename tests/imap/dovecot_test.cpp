// The client against a real Dovecot on loopback: sign-in, listing, fetching and the Trash.
#include <gtest/gtest.h>

#include <set>

#include "imap/dovecot.h"
#include "imap/dovecot_fixture.h"
#include "imap/imap.h"

namespace imap {
namespace {

using imaptest::Dovecot;
using imaptest::Message;
using imaptest::Put;
using imaptest::Seed;

// Every case here runs against the shared server from DovecotTest. The limits go back to their
// defaults after each case, so one that changes them with SetLimits (LargeMessageComesPartial)
// leaves later cases unaffected.
class WithDovecot : public imaptest::DovecotTest {
 protected:
  void TearDown() override {
    SetLimits(Limits{});
    DovecotTest::TearDown();
  }
};

base::Context bg() { return base::Context::Background(); }

// Covers five outcomes: a good sign-in, a wrong password, a token account without a token, an
// untrusted CA and a port where nothing listens.
TEST_F(WithDovecot, SignIn) {
  Account a = fresh();
  EXPECT_TRUE(Check(bg(), a, dv->Roots()));

  Account wrong = a;
  // The password ends in "x7" so the error text can be checked below for any echo of it.
  wrong.Pass = "not-the-password-x7";
  auto st = Check(bg(), wrong, dv->Roots());
  ASSERT_FALSE(st);
  // The refusal text carries the server's response code in brackets, here AUTHENTICATIONFAILED.
  EXPECT_TRUE(st.error().text.starts_with("sign-in refused ([AUTHENTICATIONFAILED]"))
      << st.error().text;
  EXPECT_TRUE(st.error().Is(base::ErrorKind::SignInRefused));
  // The rejected password must not appear anywhere in the error text.
  EXPECT_EQ(st.error().text.find("x7"), std::string::npos);

  Account ms = a;  // a Microsoft account without a token never signs in
  // A non-empty ClientID with no token gives NotSignedIn rather than a refusal from the server.
  ms.ClientID = "client";
  auto noToken = Check(bg(), ms, dv->Roots());
  EXPECT_EQ(noToken.error().text, "not signed in");
  EXPECT_TRUE(noToken.error().Is(base::ErrorKind::NotSignedIn));

  // An empty pool trusts no CA, so the TLS handshake with the test certificate must fail.
  net::RootPool strangers;  // the server's CA is not trusted
  EXPECT_FALSE(Check(bg(), a, strangers));

  Account closed = a;
  // FreePort gives a port nothing listens on, so the connection is refused and the error names the
  // dial step.
  closed.Host = "127.0.0.1:" + std::to_string(testkit::FreePort());
  auto refused = Check(bg(), closed, dv->Roots());
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().text.find("dial"), std::string::npos) << refused.error().text;
}

TEST_F(WithDovecot, ListsSelectableMailboxesSorted) {
  Account a = fresh();
  // "Parent/Child" brings "Parent" into being as a non-selectable level. "Entw&APw-rfe" is a
  // modified UTF-7 name that is shown decoded.
  ASSERT_TRUE(imaptest::Create(*dv, a, {"Trash", "Sent", "zeta", "Parent/Child", "Entw&APw-rfe"}));
  // An empty mailbox name opens INBOX. A fresh user's INBOX is empty, so Msgs stays empty while
  // Validity is still that of INBOX.
  auto [res, err] = Fetch(bg(), a, dv->Roots(), "", 50, nullptr);
  ASSERT_TRUE(err) << err.error().text;
  // Expected order: INBOX first, then ordinary folders sorted by name, then the special-use Sent
  // and Trash as System. Each entry pairs the server name with the name to show.
  std::vector<Box> want = {{"INBOX", "Inbox", imap::BoxKind::Inbox},
                           {"Entw&APw-rfe", "Entwürfe", imap::BoxKind::Folder},
                           {"Parent/Child", "Parent/Child", imap::BoxKind::Folder},
                           {"zeta", "zeta", imap::BoxKind::Folder},
                           {"Sent", "Sent", imap::BoxKind::System},
                           {"Trash", "Trash", imap::BoxKind::System}};
  EXPECT_EQ(res.Boxes, want);  // "Parent" itself is \Noselect
  EXPECT_NE(res.Validity, 0u);
  EXPECT_TRUE(res.Msgs.empty());

  // A mailbox that cannot be opened still brings the list, with the refusal.
  auto [missing, merr] = Fetch(bg(), a, dv->Roots(), "Nope", 50, nullptr);
  // Opening "Nope" fails as a refusal, yet the mailbox list gathered before the failure is still
  // returned.
  ASSERT_FALSE(merr);
  EXPECT_TRUE(AsRefused(merr.error()));
  EXPECT_EQ(missing.Boxes, want);
}

TEST_F(WithDovecot, FetchesTheNewestWithoutMarkingThemRead) {
  Account a = fresh();
  std::vector<Seed> seeds;
  for (int i = 1; i <= 5; ++i) {
    // Message 2 alone is \Seen, and message i gets 10:00 +0100 on day i of February.
    seeds.push_back({Message("m" + std::to_string(i)), i == 2 ? "\\Seen" : "",
                     " " + std::to_string(i) + "-Feb-2026 10:00:00 +0100"});
  }
  ASSERT_TRUE(Put(*dv, a, "INBOX", seeds));

  // Recorded keeps only what is written after sign-in, which is why the recorded tags start at a2.
  auto written = std::make_shared<std::string>();
  auto conn = imaptest::Recorded(*dv, a, written);
  ASSERT_TRUE(conn) << conn.error().text;
  // Limit 4 out of 5 messages selects sequence numbers 2:5. The callback declines UID 4's body.
  auto [res, err] = (*conn)->Latest(a, "", 4, [](uint32_t uid) { return uid != 4; });
  ASSERT_TRUE(err) << err.error().text;
  // EXAMINE opens the mailbox read-only and BODY.PEEK leaves \Seen alone. Bodies are asked for
  // newest first, one command per UID, with UID 4 skipped.
  EXPECT_EQ(*written,
            "a2 EXAMINE \"INBOX\"\r\n"
            "a3 FETCH 2:5 (UID FLAGS INTERNALDATE RFC822.SIZE BODY.PEEK[HEADER.FIELDS (FROM TO CC SUBJECT "
            "DATE MESSAGE-ID REPLY-TO REFERENCES)])\r\n"
            "a4 UID FETCH 5 (BODY.PEEK[])\r\n"
            "a5 UID FETCH 3 (BODY.PEEK[])\r\n"
            "a6 UID FETCH 2 (BODY.PEEK[])\r\n");
  ASSERT_EQ(res.Msgs.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const Fetched& f = res.Msgs[i];
    // Msgs is newest first, so index 0 holds UID 5.
    const uint32_t uid = static_cast<uint32_t>(5 - i);
    const std::string subject = "m" + std::to_string(uid);
    EXPECT_EQ(f.UID, uid);
    EXPECT_EQ(f.Seen, uid == 2);
    EXPECT_EQ(f.Size, static_cast<int64_t>(Message(subject).size()));
    // The day equals the UID, and 10:00 at +0100 is 09:00 UTC.
    EXPECT_EQ(f.Date, absl::FromCivil(absl::CivilSecond(2026, 2, uid, 9, 0, 0), absl::UTCTimeZone()));
    EXPECT_NE(f.Header.find("Subject: " + subject + "\r\n"), std::string::npos) << f.Header;
    EXPECT_EQ(f.Header.find("X-Other"), std::string::npos);
    // UID 4's body was declined, so its Raw stays empty.
    EXPECT_EQ(f.Raw, uid == 4 ? "" : Message(subject));
    EXPECT_FALSE(f.Partial);
  }
  (*conn)->cmd("LOGOUT");

  // Fetching bodies left every flag as it was.
  auto [again, err2] = Fetch(bg(), a, dv->Roots(), "INBOX", 50, nullptr);
  ASSERT_TRUE(err2);
  ASSERT_EQ(again.Msgs.size(), 5u);
  for (const Fetched& f : again.Msgs) EXPECT_EQ(f.Seen, f.UID == 2) << f.UID;
}

// A fetch that holds messages from an earlier one: their flags come in the round trip that
// opens the mailbox, and only what is new to the caller (or older mail that moved into the
// window) crosses with its header. New, gone and re-flagged messages are all noticed.
TEST_F(WithDovecot, HeldMessagesComeBackWithTheirFlagsOnly) {
  // Each case starts from five messages and holds UIDs 5..2 from a first fetch of the newest four.
  struct change {
    const char* name;
    std::vector<std::string> commands;  // run in the selected INBOX before the second fetch
    int newMessages;
    bool staleValidity;                 // the caller holds UIDs of a mailbox since recreated
    std::string sent;                   // what the second fetch sends after EXAMINE
    std::vector<uint32_t> uids;         // what it returns, newest first
    std::set<uint32_t> headers;         // which of those come with a header
    std::set<uint32_t> seen;
  };
  // Held UIDs make the opening round trip a flags-only UID FETCH starting at the lowest held UID,
  // 2. It is sent even when the validity no longer matches.
  const std::string flags = "a3 UID FETCH 2:* (UID FLAGS RFC822.SIZE)\r\n";
  const std::string items =
      " (UID FLAGS INTERNALDATE RFC822.SIZE BODY.PEEK[HEADER.FIELDS (FROM TO CC SUBJECT DATE MESSAGE-ID "
      "REPLY-TO REFERENCES)])\r\n";
  // Case outcomes. New UID 6 is fetched alone with its header, while UID 4's \Seen arrives through
  // flags only. Once UID 4 is expunged, the newest four are 5,3,2,1, and UID 1, not held, is
  // fetched by sequence 1:1. A mismatched validity refetches the whole window 2:5 with headers.
  const change cases[] = {
      {"nothing changed", {}, 0, false, flags, {5, 4, 3, 2}, {}, {}},
      {"one new, one re-flagged", {"UID STORE 4 +FLAGS (\\Seen)"}, 1, false,
       flags + "a4 UID FETCH 6" + items, {6, 5, 4, 3}, {6}, {4}},
      {"a held one deleted", {"UID STORE 4 +FLAGS (\\Deleted)", "EXPUNGE"}, 0, false,
       flags + "a4 FETCH 1:1" + items, {5, 3, 2, 1}, {1}, {}},
      {"mailbox recreated", {}, 0, true, flags + "a4 FETCH 2:5" + items, {5, 4, 3, 2}, {5, 4, 3, 2}, {}},
  };
  for (const change& c : cases) {
    SCOPED_TRACE(c.name);
    Account a = fresh();
    std::vector<Seed> seeds;
    for (int i = 1; i <= 5; ++i) seeds.push_back({Message("m" + std::to_string(i))});
    ASSERT_TRUE(Put(*dv, a, "INBOX", seeds));
    // A callback that refuses every body gives headers, UIDs and validity only, which become what
    // the caller holds.
    auto [before, err] = Fetch(bg(), a, dv->Roots(), "", 4, [](uint32_t) { return false; });
    ASSERT_TRUE(err) << err.error().text;

    // Changes go through a separate, read-write SELECT connection, closed before the recorded one
    // opens.
    auto conn = dial(bg(), a, dv->Roots());
    ASSERT_TRUE(conn);
    ASSERT_TRUE(conn->conn->cmd("SELECT INBOX").err);
    for (const std::string& cmd : c.commands) ASSERT_TRUE(conn->conn->command(cmd).err) << cmd;
    conn->close();
    // Appends made after the changes receive the next UID, 6.
    for (int i = 0; i < c.newMessages; ++i) ASSERT_TRUE(Put(*dv, a, "INBOX", {{Message("new")}}));

    Want want([](uint32_t) { return false; });
    // Adding 1 makes the held validity differ from the server's, so the held UIDs no longer count.
    want.validity = before.Validity + (c.staleValidity ? 1 : 0);
    for (const Fetched& f : before.Msgs) want.held.push_back(f.UID);
    auto written = std::make_shared<std::string>();
    auto rec = imaptest::Recorded(*dv, a, written);
    ASSERT_TRUE(rec) << rec.error().text;
    auto [res, err2] = (*rec)->Latest(a, "", 4, want);
    ASSERT_TRUE(err2) << err2.error().text;
    EXPECT_EQ(*written, "a2 EXAMINE \"INBOX\"\r\n" + c.sent);
    std::vector<uint32_t> uids;
    for (const Fetched& f : res.Msgs) {
      uids.push_back(f.UID);
      // A message has a header exactly when the case lists its UID among those fetched with one.
      EXPECT_EQ(!f.Header.empty(), c.headers.contains(f.UID)) << f.UID;
      EXPECT_EQ(f.Seen, c.seen.contains(f.UID)) << f.UID;
      EXPECT_GT(f.Size, 0) << f.UID;
    }
    EXPECT_EQ(uids, c.uids);
  }
}

TEST_F(WithDovecot, EmptyMailboxSendsNoFetch) {
  Account a = fresh();
  auto written = std::make_shared<std::string>();
  auto conn = imaptest::Recorded(*dv, a, written);
  ASSERT_TRUE(conn);
  // An empty mailbox sends EXAMINE and no FETCH, but its UIDVALIDITY is still reported.
  auto [res, err] = (*conn)->Latest(a, "INBOX", 50, nullptr);
  EXPECT_TRUE(err);
  EXPECT_TRUE(res.Msgs.empty());
  EXPECT_NE(res.Validity, 0u);
  EXPECT_EQ(*written, "a2 EXAMINE \"INBOX\"\r\n");
}

TEST_F(WithDovecot, LargeMessageComesPartial) {
  Limits lim;
  // Bodies over 4096 bytes are cut to that length. The 4000-byte message stays whole, while the
  // 10000-byte one is cut.
  lim.partial = 4096;
  SetLimits(lim);
  Account a = fresh();
  const std::string big = Message("big", 10000), small = Message("small", 4000);
  ASSERT_TRUE(Put(*dv, a, "INBOX", {{small}, {big}}));
  auto [res, err] = Fetch(bg(), a, dv->Roots(), "", 50, nullptr);
  ASSERT_TRUE(err) << err.error().text;
  ASSERT_EQ(res.Msgs.size(), 2u);
  // The big message was appended last, so it comes first in newest-first order. Its Size is still
  // the full length.
  EXPECT_TRUE(res.Msgs[0].Partial);
  EXPECT_EQ(res.Msgs[0].Size, static_cast<int64_t>(big.size()));
  EXPECT_EQ(res.Msgs[0].Raw, big.substr(0, 4096));
  EXPECT_FALSE(res.Msgs[1].Partial);
  EXPECT_EQ(res.Msgs[1].Raw, small);
}

// The subjects of a mailbox's messages, oldest first.
std::vector<std::string> subjects(const Dovecot& d, const Account& a, const std::string& box) {
  // Headers only, no bodies. Msgs is newest first, so it is walked backwards to give oldest first.
  auto [res, err] = Fetch(bg(), a, d.Roots(), box, 50, [](uint32_t) { return false; });
  EXPECT_TRUE(err) << err.error().text;
  std::vector<std::string> out;
  for (auto it = res.Msgs.rbegin(); it != res.Msgs.rend(); ++it) {
    const size_t at = it->Header.find("Subject: ");
    // 9 is the length of "Subject: ". The subject runs up to the next '\r', and "?" marks a header
    // without one.
    out.push_back(at == std::string::npos ? "?" : it->Header.substr(at + 9, it->Header.find('\r', at) - at - 9));
  }
  return out;
}

using Strings = std::vector<std::string>;

// The SEARCH response that lists a mailbox's messages marked \Deleted.
std::string markedDeleted(const Dovecot& d, const Account& a, const std::string& box) {
  auto conn = dial(bg(), a, d.Roots());
  // A failed dial returns its error text in place of a SEARCH line, and a reply without one gives
  // "".
  if (!conn) return conn.error().text;
  // EXAMINE opens the box read-only, so the search changes no flags.
  conn->conn->cmd("EXAMINE %s", quote(box));
  auto rep = conn->conn->cmd("UID SEARCH DELETED");
  conn->close();
  for (const response& r : rep.resps)
    if (r.text.starts_with("* SEARCH")) return r.text;
  return "";
}

TEST_F(WithDovecot, MovesToTrashWithTheBestCommands) {
  // Every case asks for capabilities, lists mailboxes to find Trash, then selects the source
  // mailbox read-write.
  const std::string head = "a2 CAPABILITY\r\na3 LIST \"\" \"*\"\r\na4 SELECT \"INBOX\"\r\n";
  struct {
    const char* ip;
    std::string commands;
    Strings inboxAfter;  // m4 was marked \Deleted before
  } cases[] = {
      {imaptest::kFullCaps, head + "a5 UID MOVE 1,3 \"Trash\"\r\n", {"m2", "m4"}},
      {imaptest::kUIDPlusOnly,
       head + "a5 UID COPY 1,3 \"Trash\"\r\na6 UID STORE 1,3 +FLAGS.SILENT (\\Deleted)\r\n"
              "a7 UID EXPUNGE 1,3\r\n",
       {"m2", "m4"}},
      // A plain EXPUNGE would also remove m4, which another program only marked: its mark is
      // lifted around the EXPUNGE and put back.
      {imaptest::kNoMoveNoUIDPlus,
       head + "a5 UID COPY 1,3 \"Trash\"\r\na6 UID STORE 1,3 +FLAGS.SILENT (\\Deleted)\r\n"
              "a7 UID SEARCH DELETED\r\na8 UID STORE 4 -FLAGS.SILENT (\\Deleted)\r\n"
              "a9 EXPUNGE\r\na10 UID STORE 4 +FLAGS.SILENT (\\Deleted)\r\n",
       {"m2", "m4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ip);
    // UIDs follow append order: m1 is 1, m3 is 3, and m4 (4) is already marked \Deleted.
    Account a = fresh(c.ip);
    ASSERT_TRUE(imaptest::Create(*dv, a, {"Trash"}));
    ASSERT_TRUE(Put(*dv, a, "INBOX",
                    {{Message("m1")}, {Message("m2")}, {Message("m3")}, {Message("m4"), "\\Deleted"}}));
    auto [before, err] = Fetch(bg(), a, dv->Roots(), "", 50, [](uint32_t) { return false; });
    ASSERT_TRUE(err);
    auto written = std::make_shared<std::string>();
    auto conn = imaptest::Recorded(*dv, a, written);
    ASSERT_TRUE(conn);
    // Arguments are the source mailbox, the validity it must still have, and the UIDs to move.
    auto st = (*conn)->trash("INBOX", before.Validity, {1, 3});
    ASSERT_TRUE(st) << st.error().text;
    EXPECT_EQ(*written, c.commands);
    (*conn)->cmd("LOGOUT");
    EXPECT_EQ(subjects(*dv, a, "INBOX"), c.inboxAfter);
    // Under every capability set, m4 keeps its \Deleted mark and survives.
    EXPECT_EQ(markedDeleted(*dv, a, "INBOX"), "* SEARCH 4");
    EXPECT_EQ(subjects(*dv, a, "Trash"), (Strings{"m1", "m3"}));
  }
}

TEST_F(WithDovecot, PlainExpungeWithNothingElseMarked) {
  Account a = fresh(imaptest::kNoMoveNoUIDPlus);
  // Without UIDPLUS, inside Trash itself, messages are marked and expunged rather than copied.
  ASSERT_TRUE(Put(*dv, a, "Trash", {{Message("t1")}, {Message("t2")}, {Message("t3")}}));
  auto written = std::make_shared<std::string>();
  auto conn = imaptest::Recorded(*dv, a, written);
  ASSERT_TRUE(conn);
  ASSERT_TRUE((*conn)->trash("Trash", 0, {1, 3}));
  EXPECT_EQ(*written,
            "a2 CAPABILITY\r\na3 LIST \"\" \"*\"\r\na4 SELECT \"Trash\"\r\n"
            "a5 UID STORE 1,3 +FLAGS.SILENT (\\Deleted)\r\na6 UID SEARCH DELETED\r\na7 EXPUNGE\r\n");
  (*conn)->cmd("LOGOUT");
  EXPECT_EQ(subjects(*dv, a, "Trash"), Strings{"t2"});
}

TEST_F(WithDovecot, RefusesWhenTheMailboxChanged) {
  Account a = fresh();
  ASSERT_TRUE(imaptest::Create(*dv, a, {"Trash"}));
  ASSERT_TRUE(Put(*dv, a, "INBOX", {{Message("m1")}}));
  auto [res, err] = Fetch(bg(), a, dv->Roots(), "", 50, nullptr);
  ASSERT_TRUE(err);
  // The held validity is one off, so the move is refused before anything changes, and both
  // mailboxes stay as they were.
  auto st = Trash(bg(), a, dv->Roots(), "", res.Validity + 1, {1});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text,
            "the mailbox changed since it was last checked; tap REFRESH and try again");
  EXPECT_TRUE(st.error().Is(base::ErrorKind::MailboxChanged));
  EXPECT_EQ(subjects(*dv, a, "INBOX"), Strings{"m1"});
  EXPECT_TRUE(subjects(*dv, a, "Trash").empty());
  // Validity 0 means "do not compare".
  EXPECT_TRUE(Trash(bg(), a, dv->Roots(), "", 0, {1}));
  EXPECT_EQ(subjects(*dv, a, "Trash"), Strings{"m1"});
}

TEST_F(WithDovecot, DeletesForGoodInTheTrash) {
  Account a = fresh(imaptest::kUIDPlusOnly);
  ASSERT_TRUE(Put(*dv, a, "Trash", {{Message("t1")}, {Message("t2")}}));
  auto written = std::make_shared<std::string>();
  auto conn = imaptest::Recorded(*dv, a, written);
  ASSERT_TRUE(conn);
  ASSERT_TRUE((*conn)->trash("Trash", 0, {2}));
  // With UIDPLUS, UID EXPUNGE removes only UID 2 after marking it.
  EXPECT_EQ(*written,
            "a2 CAPABILITY\r\na3 LIST \"\" \"*\"\r\na4 SELECT \"Trash\"\r\n"
            "a5 UID STORE 2 +FLAGS.SILENT (\\Deleted)\r\na6 UID EXPUNGE 2\r\n");
  (*conn)->cmd("LOGOUT");
  EXPECT_EQ(subjects(*dv, a, "Trash"), Strings{"t1"});
}

TEST_F(WithDovecot, NoTrashFolder) {
  Account a = fresh();
  // Put created only INBOX, so LIST finds no Trash and trash stops before any SELECT.
  ASSERT_TRUE(Put(*dv, a, "INBOX", {{Message("m1")}}));
  auto written = std::make_shared<std::string>();
  auto conn = imaptest::Recorded(*dv, a, written);
  ASSERT_TRUE(conn);
  auto st = (*conn)->trash("INBOX", 0, {1});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text, "this account has no Trash folder");
  EXPECT_TRUE(st.error().Is(base::ErrorKind::NoTrash));
  EXPECT_EQ(*written, "a2 CAPABILITY\r\na3 LIST \"\" \"*\"\r\n");  // no SELECT
  (*conn)->cmd("LOGOUT");
  EXPECT_EQ(subjects(*dv, a, "INBOX"), Strings{"m1"});
}

TEST(Trash, NothingToMoveMakesNoConnection) {
  // Port 1 has no listener, so success shows that an empty UID list returns without ever dialing.
  Account nowhere{"X", "127.0.0.1:1", "x@example.org", "pw", ""};
  net::RootPool roots;
  EXPECT_TRUE(Trash(bg(), nowhere, roots, "", 7, {}));
}

}  // namespace
}  // namespace imap
