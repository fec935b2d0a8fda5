// Opening a message as an article and reading it: the envelope and closing note, SAVE... and
// REPLY, paging with taps and swipes, rotation, and the mailbox chooser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "absl/time/civil_time.h"
#include "absl/time/clock.h"
#include "app/app.h"
#include "harness.h"
#include "testing/servers.h"
#include "ui/ui.h"

namespace app {
namespace {

// Loads the Berlin zone. A failed load counts as a test failure, and the function then returns the
// default zone instead of stopping.
absl::TimeZone berlin() {
  absl::TimeZone z;
  EXPECT_TRUE(absl::LoadTimeZone("Europe/Berlin", &z));
  return z;
}

// Turns a wall-clock minute in Berlin into an absolute time. So at(2026, 3, 3, 9, 5) is 9:05 AM in
// Berlin whatever the machine's own zone, and the expected strings below can be read as Berlin
// clock times.
absl::Time at(int y, int mo, int d, int h, int mi) {
  return absl::FromCivil(absl::CivilMinute(y, mo, d, h, mi), berlin());
}

TEST(Envelope, FromAddressAndDate) {
  Msg m;
  m.From = "Ann Example";
  m.Addr = "ann@example.org";
  m.Date = at(2026, 3, 3, 9, 5);
  EXPECT_EQ(envelopeLine(m, berlin()), "From Ann Example <ann@example.org>  ·  Tue, Mar 3, 2026 at 9:05 AM");
  // An address equal to the name is not repeated, and a zero date drops the date part along with
  // its separator.
  m.Addr = "Ann Example";
  m.Date = base::kZeroTime;
  EXPECT_EQ(envelopeLine(m, berlin()), "From Ann Example");
  m.Addr = "";
  EXPECT_EQ(envelopeLine(m, berlin()), "From Ann Example");
  // Edge hours of the 12-hour clock: the minute after midnight shows as 12:07 AM, noon as 12:00
  // PM, and the last minute of a day as 11:59 PM.
  struct {
    absl::Time t;
    const char* want;
  } clocks[] = {{at(2026, 1, 1, 0, 7), "Thu, Jan 1, 2026 at 12:07 AM"},
                {at(2026, 12, 31, 12, 0), "Thu, Dec 31, 2026 at 12:00 PM"},
                {at(2026, 7, 19, 23, 59), "Sun, Jul 19, 2026 at 11:59 PM"}};
  for (const auto& c : clocks) EXPECT_EQ(envelopeDate(c.t, berlin()), c.want);
}

// The note tells three states apart: no body fetched yet, a body with nothing in it, and a body
// with content. An image-only body says nothing.
TEST(ClosingNote, FactsInOrder) {
  Msg m;
  EXPECT_EQ(closingNote(m, berlin()),
            "This message has not been downloaded yet. Tap BACK, then REFRESH while on Wi-Fi.");
  m.HasBody = true;
  EXPECT_EQ(closingNote(m, berlin()), "This message has no text or pictures to show.");
  m.Blocks = {{.Image = "/data/img/a.jpg"}};  // pictures only: nothing to say about the body
  EXPECT_EQ(closingNote(m, berlin()), "");
  // From here the note gathers every fact in a fixed order: reply date, labels, PDFs, other
  // attachments, then the cut warning. Each fact is its own sentence.
  m.Replied = at(2026, 3, 4, 15, 30);
  m.Labels = {"Garden", "Work"};
  m.Files = {{"a.pdf", "/f/1.pdf"}, {"b.pdf", "/f/2.pdf"}};
  m.Attach = {"x.docx"};
  m.Cut = true;
  EXPECT_EQ(closingNote(m, berlin()),
            "You replied from this tablet on Mar 4 at 3:30 PM. Labels: Garden, Work. Attached PDF: a.pdf, "
            "b.pdf — tap SAVE to put it in your library. Other attachments (not downloaded): x.docx. This "
            "is a large message; only its beginning was downloaded.");
}

// Builds an unread, downloaded message with the given number of text paragraphs. Its subject is
// "Message " plus the UID, so a large count such as 80 spreads over several pages.
Msg longMessage(uint32_t uid, int paragraphs) {
  Msg m;
  m.UID = uid;
  m.From = "Ann";
  m.Addr = "ann@example.org";
  m.Subject = "Message " + std::to_string(uid);
  m.Unread = true;
  m.HasBody = true;
  for (int i = 0; i < paragraphs; i++)
    m.Blocks.push_back({.Text = "Paragraph " + std::to_string(i) + " of a message long enough to fill pages."});
  return m;
}

// Rotation is reset before and after each test, so a test that rotates leaves the next one in
// portrait.
class MessageView : public ::testing::Test {
 protected:
  void SetUp() override { ui::SetupRot(ui::PaperPro, 0); }
  void TearDown() override { ui::SetupRot(ui::PaperPro, 0); }

  // Dates in Berlin, and the account "Work".
  Config config() {
    Config cfg = testConfig(dir.Path());
    cfg.Loc = berlin();
    cfg.Accounts = {imap::Account{.Name = "Work", .Host = "imap.example.com", .User = "me@example.com"}};
    return cfg;
  }
  // The account's cached inbox of a short, a long and an undownloaded message, the inbox drawn.
  std::unique_ptr<App> make() { return make(config()); }
  // The inbox is stored under the empty mailbox name. Row 0 is UID 1 (short), row 1 is UID 2 (80
  // paragraphs), and row 2 is UID 3 with no body. Drawing under the lock fills lay.Rows, so taps
  // can find the rows.
  std::unique_ptr<App> make(const Config& cfg) {
    auto a = New(&d, cfg);
    box& b = a->st.Boxes[boxKey("me@example.com", "")];
    b.Msgs = {longMessage(1, 2), longMessage(2, 80), Msg{.UID = 3, .From = "Bob", .Subject = "Later"}};
    a->st.Updated = absl::Now();
    absl::MutexLock lock(&a->mu);
    a->draw();
    return a;
  }
  void tap(App& a, int x, int y) { a.Tap(base::Context::Background(), x, y); }
  // Taps 40 pixels inside the row's top-left corner rather than its centre.
  void tapRow(App& a, int i) {
    ui::Rect r = a.lay.Rows.at(i);
    tap(a, r.X0 + 40, r.Y0 + 40);
  }

  testkit::TempDir dir;
  fakeDisplay d;
};

TEST_F(MessageView, TappingARowOpensItsMessage) {
  auto a = make();
  tapRow(*a, 1);
  ASSERT_EQ(a->mode(), Mode::Msg);
  ASSERT_TRUE(a->doc.has_value());
  ASSERT_TRUE(a->opened.has_value());
  EXPECT_EQ(a->opened->uid, 2u);
  EXPECT_EQ(a->docPage, 0);
  EXPECT_GT(a->doc->Pages(), 3);
  EXPECT_EQ(a->doc->Source, "Work");
  EXPECT_TRUE(a->msg()->Opened);  // the unread mark goes at once
  EXPECT_TRUE(a->doc->Save);
  // The fixture's config sets no Deliver, so no account can send.
  EXPECT_FALSE(a->doc->Reply);  // nothing to send with
  EXPECT_EQ(d.last().width, ui::Geom().W);

  a->Tap(base::Context::Background(), ui::Geom().BACK.X0 + 5, ui::Geom().BACK.Y0 + 5);
  EXPECT_EQ(a->mode(), Mode::Inbox);
  EXPECT_FALSE(a->doc.has_value());
  // Leaving the message keeps its row marked as read.
  EXPECT_FALSE(inboxRow(a->currentBox()->Msgs[1]).Unread);

  tapRow(*a, 2);  // not downloaded: no SAVE...
  ASSERT_TRUE(a->doc.has_value());
  EXPECT_FALSE(a->doc->Save);
  EXPECT_EQ(a->doc->Pages(), 1);
}

TEST_F(MessageView, ReplyOnlyFromAccountsThatCanSend) {
  Deliverer send = [](const base::Context&, const imap::Account&, const mailout::Outgoing&, bool*) {
    return base::Result<Sent>(Sent{});
  };
  struct Case {
    const char* name;
    std::string host, clientID, addr, replyTo, via;
    bool reply;
    std::string smtp = "";
  } cases[] = {{"address", "imap.gmail.com", "", "ann@example.org", "", "", true},
               {"reply-to only", "imap.fastmail.com:993", "", "", "list@example.org", "", true},
               {"no address", "imap.gmail.com", "", "", "", "", false},
               {"Microsoft account", "outlook.office365.com", "client", "ann@example.org", "", "", true},
               {"iCloud, STARTTLS on 587", "imap.mail.me.com", "", "ann@example.org", "", "", true},
               {"unknown server", "127.0.0.1:993", "", "ann@example.org", "", "", false},
               {"unknown server, its own sending server", "127.0.0.1:993", "", "ann@example.org", "", "", true,
                "127.0.0.1:587"},
               {"unknown server, desktop route", "127.0.0.1:993", "", "ann@example.org", "", "127.0.0.1:465", true},
               {"Microsoft account, desktop route", "outlook.office365.com", "client", "ann@example.org", "",
                "127.0.0.1:465", true}};
  for (const auto& c : cases) {
    Config cfg = config();
    cfg.Deliver = send;
    cfg.SendVia = c.via;
    cfg.Accounts = {
        imap::Account{.Name = "Work", .Host = c.host, .User = "me@example.com", .ClientID = c.clientID,
                      .SMTP = c.smtp}};
    auto a = make(cfg);
    // Row 0 is the short letter; its sender address and Reply-To are replaced per case before it
    // is opened.
    a->currentBox()->Msgs[0].Addr = c.addr;
    a->currentBox()->Msgs[0].ReplyTo = c.replyTo;
    tapRow(*a, 0);
    ASSERT_TRUE(a->doc.has_value()) << c.name;
    EXPECT_EQ(a->doc->Reply, c.reply) << c.name;
  }
}

TEST_F(MessageView, PagesTurnWithinTheMessage) {
  auto a = make();
  const ui::Geometry& g = ui::Geom();
  tapRow(*a, 1);
  const int n = a->doc->Pages();
  int deep = d.deep, turns = a->turns;
  // A tap on the left side while on the first page neither moves the page nor counts as a turn.
  tap(*a, 10, 400);  // back on the first page: nothing
  EXPECT_EQ(a->docPage, 0);
  EXPECT_EQ(a->turns, turns);
  // n+1 taps on the right edge, but only n-1 of them turn a page: the rest land on the last page.
  for (int i = 1; i < n + 2; i++) tap(*a, g.W - 10, 400);
  EXPECT_EQ(a->docPage, n - 1);  // stops on the last page
  EXPECT_EQ(a->turns, turns + n - 1);
  // The display's deep count grows once for every multiple of 6 that the turn count passes. From 4
  // turns to 13, that is 13/6 - 4/6 = 2 - 0 = 2.
  EXPECT_EQ(d.deep, deep + (turns + n - 1) / 6 - turns / 6);
  // Just inside the left third, below the header, goes back one page.
  tap(*a, g.W / 3 - 1, 190);
  EXPECT_EQ(a->docPage, n - 2);
  // A negative swipe moves forward and a positive one moves back; forward on the last page stays
  // put.
  a->Swipe(-200);
  EXPECT_EQ(a->docPage, n - 1);
  a->Swipe(-200);
  EXPECT_EQ(a->docPage, n - 1);
  a->Swipe(200);
  EXPECT_EQ(a->docPage, n - 2);
  tap(*a, g.W - 10, 100);  // the right of the header does nothing
  EXPECT_EQ(a->docPage, n - 2);
  EXPECT_EQ(a->mode(), Mode::Msg);
}

TEST_F(MessageView, RotationKeepsTheRelativePlace) {
  auto a = make();
  tapRow(*a, 1);
  for (int i = 0; i < 3; i++) a->Swipe(-100);
  const int before = a->doc->Pages();
  // Three forward swipes from page 0 reach page 3.
  ASSERT_EQ(a->docPage, 3);
  a->Rotate([] { ui::SetupRot(ui::PaperPro, 1); });
  const int after = a->doc->Pages();
  EXPECT_NE(after, before);  // laid out again for the wider, lower screen
  EXPECT_EQ(a->docPage, rotatedPage(3, before, after));
  // 2160 is the expected width after turning to rotation 1.
  EXPECT_EQ(d.last().width, 2160);
  EXPECT_EQ(a->mode(), Mode::Msg);
  // The rebuilt article shows what was opened, even when the cache changed meanwhile.
  a->currentBox()->Msgs[1].Blocks.clear();
  a->Rotate([] { ui::SetupRot(ui::PaperPro, 0); });
  // The page count matches the first layout even though the cached copy now has no blocks.
  EXPECT_EQ(a->doc->Pages(), before);
}

TEST_F(MessageView, MailboxChooser) {
  auto a = make();
  std::vector<imap::Box> boxes = {{"INBOX", "Inbox", imap::BoxKind::Inbox}, {"Sent", "Sent", imap::BoxKind::System}};
  // Two mailboxes plus 25 folders make 27 entries, which the chooser lays out on 3 pages.
  for (int i = 0; i < 25; i++) boxes.push_back({"Folder" + std::to_string(i), "Folder " + std::to_string(i), imap::BoxKind::Folder});
  a->st.Labels["me@example.com"] = boxes;
  a->st.Boxes[boxKey("me@example.com", "Folder10")].Msgs = {longMessage(9, 1)};
  {
    absl::MutexLock lock(&a->mu);
    a->draw();
  }
  ASSERT_FALSE(a->lay.Box.Empty());
  int turns = a->turns;
  tap(*a, a->lay.Box.X0 + 5, a->lay.Box.Y0 + 5);
  ASSERT_EQ(a->mode(), Mode::Labels);
  EXPECT_EQ(a->turns, turns + 1);
  EXPECT_EQ(a->labLay.Pages, 3);
  EXPECT_EQ(a->labLay.Index.front(), 0);

  // NEXT twice, then once more on the last page: nothing.
  for (int i = 0; i < 3; i++) {
    // NEXT may be empty on the last page; the tap is then skipped, so the page stays at 2.
    ui::Rect next = a->labLay.Next.Empty() ? ui::Rect{0, 0, 0, 0} : a->labLay.Next;
    if (!next.Empty()) tap(*a, next.X0 + 5, next.Y0 + 5);
  }
  EXPECT_EQ(a->labPage, 2);
  tap(*a, a->labLay.Prev.X0 + 5, a->labLay.Prev.Y0 + 5);
  EXPECT_EQ(a->labPage, 1);

  // Choose a cached folder: back on the inbox showing it, from its first page.
  a->pages[0] = 1;
  absl::MutexLock lock(&a->mu);
  int row = -1;
  // Index maps each row to its position in the list. Position 12 is Folder10, after INBOX, Sent
  // and Folder0 to Folder9.
  for (size_t i = 0; i < a->labLay.Index.size(); i++)
    if (a->labLay.Index[i] == 12) row = static_cast<int>(i);
  ASSERT_GE(row, 0);
  ui::Rect r = a->labLay.Rows[row];
  EXPECT_FALSE(a->chooseBox(r.X0 + 5, r.Y0 + 5));  // cached: no check needed
  EXPECT_EQ(a->st.Current["me@example.com"], "Folder10");
  EXPECT_EQ(a->mode(), Mode::Inbox);
  EXPECT_EQ(a->pages[0], 0);
  // The inbox shows the folder's display name, not its server name.
  EXPECT_EQ(a->inboxView().Label, "Folder 10");
  ASSERT_EQ(a->currentBox()->Msgs.size(), 1u);

  // The inbox again is stored as the empty name; a folder never fetched asks for a check.
  a->setMode(Mode::Labels);
  a->labPage = 0;
  a->draw();
  EXPECT_TRUE(a->labLay.Rows.size() > 3);
  // Row 0 on the first page is INBOX, which is stored as the empty name.
  ui::Rect inbox = a->labLay.Rows[0];
  EXPECT_FALSE(a->chooseBox(inbox.X0 + 5, inbox.Y0 + 5));
  EXPECT_EQ(a->st.Current["me@example.com"], "");
  a->setMode(Mode::Labels);
  a->draw();
  // Row 3 is Folder1, which has no cached messages, so chooseBox returns true to ask for a check.
  ui::Rect folder = a->labLay.Rows[3];
  EXPECT_TRUE(a->chooseBox(folder.X0 + 5, folder.Y0 + 5));
  EXPECT_EQ(a->st.Current["me@example.com"], "Folder1");
}

TEST_F(MessageView, ChooserWithoutAccountShowsTheInbox) {
  Config cfg = config();
  cfg.Accounts[0].Host = "h";
  auto a = make(cfg);
  absl::MutexLock lock(&a->mu);
  // With host "h" and tab 3, asking for the chooser and drawing ends in the inbox mode instead.
  a->tab = 3;
  a->setMode(Mode::Labels);
  a->draw();
  EXPECT_EQ(a->mode(), Mode::Inbox);
}

}  // namespace
}  // namespace app
