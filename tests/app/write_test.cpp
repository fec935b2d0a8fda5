// A new message from the inbox: WRITE, the recipients, the subject, the text on the reply's
// screens, and what the outbox sends.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/recipients.h"
#include "app/screen.h"
#include "harness.h"
#include "panel.h"
#include "sent_reply.h"
#include "testing/servers.h"
#include "ui/accounts.h"
#include "ui/inbox.h"
#include "ui/reply.h"

namespace app {
namespace {

class Write : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::SetupRot(ui::PaperPro, 0);
    Config cfg = testConfig(dir.Path());
    cfg.Accounts = {imap::Account{.Name = "Home", .Host = "imap.gmail.com", .User = "me@gmail.com"}};
    cfg.Deliver = recordSent(sentMu, out);
    a = New(&d, cfg);
    Msg m;
    m.UID = 7;
    m.From = "Ann Lee";
    m.Addr = "ann@example.org";
    m.Subject = "Lunch";
    m.MsgID = "<m1@example.org>";
    box& b = a->st.Boxes[boxKey("me@gmail.com", "")];
    b.Validity = 3;
    b.Msgs = {m};
    absl::MutexLock l(&a->mu);
    a->draw();
  }
  void TearDown() override { a->waitTasks(); }
  void tap(const ui::Rect& r) { a->Tap(base::Context::Background(), (r.X0 + r.X1) / 2, (r.Y0 + r.Y1) / 2); }
  void press(const std::vector<ui::Key>& keys, const std::string& label) {
    for (const ui::Key& k : keys) {
      if (k.Label != label) continue;
      ASSERT_TRUE(a->KeyAt((k.X0 + k.X1) / 2, (k.Y0 + k.Y1) / 2)) << label;
      tap(k);
      return;
    }
    FAIL() << "no key " << label;
  }
  Mode mode() {
    absl::MutexLock l(&a->mu);
    return a->mode();
  }

  testkit::TempDir dir;
  fakeDisplay d;
  std::unique_ptr<App> a;
  std::mutex sentMu;
  std::vector<sentReply> out;
};

TEST_F(Write, ANewMessageToTwoPeopleGoesOutWithoutAThread) {
  ASSERT_FALSE(a->lay.Write.Empty());
  tap(a->lay.Write);
  ASSERT_EQ(mode(), Mode::To);
  // A known sender, tapped, and an address typed.
  tap(ShownRecipients(*a).Layout.Rows[0]);
  for (const char* k : {"b", "o", "@", "x", ".com"}) press(ShownRecipients(*a).Layout.Keys, k);
  tap(ShownRecipients(*a).Layout.Next);
  ASSERT_EQ(mode(), Mode::Subject);
  EXPECT_EQ(a->rp.to, "ann@example.org, bo@x.com");

  // The subject's first letter is a capital; NEW LINE goes on.
  auto keys = [&] { return ui::KeysFor(a->rp.layer, ui::KindReply); };
  for (const char* k : {"H", "i"}) press(keys(), k);
  press(keys(), "NEW LINE");
  ASSERT_EQ(mode(), Mode::Reply);
  EXPECT_EQ(a->rp.subject, "Hi");
  // The ways of writing: typing first, no ready-made answers.
  ASSERT_EQ(a->menuLay.Rows.size(), 2u);
  tap(a->menuLay.Rows[0]);
  ASSERT_EQ(mode(), Mode::Type);
  for (const char* k : {"O", "k"}) press(a->rp.kbLay.Keys, k);
  tap(a->rp.kbLay.Review);
  ASSERT_EQ(mode(), Mode::Confirm);
  EXPECT_EQ(a->rp.body, "Ok\n");

  // The inbox's message is not needed: a check that drops it changes nothing here.
  {
    absl::MutexLock l(&a->mu);
    a->st.Boxes[boxKey("me@gmail.com", "")].Msgs.clear();
    EXPECT_FALSE(a->screen().needsMessage());
  }
  tap(a->rp.cfLay.Send);
  a->waitTasks();
  {
    std::lock_guard l(sentMu);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].From, "me@gmail.com");
    EXPECT_EQ(out[0].To, "ann@example.org, bo@x.com");
    EXPECT_EQ(headerOf(out[0].Bytes, "To"), "ann@example.org, bo@x.com");
    EXPECT_EQ(out[0].Subject, "Hi");
    EXPECT_EQ(out[0].InReplyTo, "");
    EXPECT_EQ(out[0].References, "");
    EXPECT_EQ(out[0].Body, "Ok\n");
  }
  ASSERT_TRUE(a->rp.sent);
  tap(a->rp.cfLay.Back);  // < DONE
  EXPECT_EQ(mode(), Mode::Inbox);
  EXPECT_EQ(a->rp.kind, Draft::Reply);
}

TEST_F(Write, BackWalksTheStepsAndAMultiFingerTapLeaves) {
  tap(a->lay.Write);
  tap(ShownRecipients(*a).Layout.Rows[0]);
  tap(ShownRecipients(*a).Layout.Next);
  ASSERT_EQ(mode(), Mode::Subject);
  // Back on the recipients, what was chosen is still there.
  tap(ui::Geom().BACK);
  ASSERT_EQ(mode(), Mode::To);
  EXPECT_EQ(ShownRecipients(*a).Chosen, std::vector<std::string>{"ann@example.org"});
  tap(ShownRecipients(*a).Layout.Next);
  press(ui::KeysFor(a->rp.layer, ui::KindReply), "NEW LINE");
  ASSERT_EQ(mode(), Mode::Reply);
  tap(a->menuLay.Back);
  EXPECT_EQ(mode(), Mode::Subject);
  a->MultiTap();
  EXPECT_EQ(mode(), Mode::Inbox);
  EXPECT_EQ(a->rp.kind, Draft::Reply);
  // Without a way to send, WRITE is not offered.
  absl::MutexLock l(&a->mu);
  a->cfg.Deliver = nullptr;
  a->draw();
  EXPECT_TRUE(a->lay.Write.Empty());
}

// A key press on the subject draws over the picture on the panel only what it changed, and the
// panel ends as a whole drawing (made by turning the other application on the spot) shows it.
TEST(SubjectKeys, DrawOverThePictureWhatAWholeDrawingGives) {
  ui::SetupRot(ui::PaperPro, 0);
  const imap::Account home{.Name = "Home", .Host = "imap.gmail.com", .User = "me@gmail.com"};
  panelApp typing({home}), whole({home});
  for (panelApp* s : {&typing, &whole}) {
    absl::MutexLock l(&s->a->mu);
    s->a->rp = reply{.kind = Draft::New};
    s->a->rp.to = "ann@example.org";
    s->a->rp.layer = ui::LayerUpper;
    s->a->setMode(Mode::Subject);
    s->a->draw();
  }
  for (std::string step : {"H", "i", "DEL", "DEL", "DEL", "123", "1", "ABC", "SHIFT", "O"}) {
    for (panelApp* s : {&typing, &whole}) {
      ui::Rect at;
      for (const ui::Key& k : ui::KeysFor(s->a->rp.layer, ui::KindReply))
        if (k.Label == step) at = k;
      ASSERT_FALSE(at.Empty()) << step;
      s->a->Tap(base::Context::Background(), (at.X0 + at.X1) / 2, (at.Y0 + at.Y1) / 2);
    }
    whole.a->Rotate(nullptr);
    EXPECT_TRUE(samePicture(typing.d.panel, whole.d.panel)) << "panel after " << step;
    EXPECT_TRUE(samePicture(typing.d.last(), whole.d.panel)) << "picture after " << step;
  }
  EXPECT_EQ(typing.a->rp.subject, "1O");
  EXPECT_EQ(typing.d.presents, 1);
}

}  // namespace
}  // namespace app
