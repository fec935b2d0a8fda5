// The recipient step: the addresses suggested from the cache, and the screen that gathers them.
#include "app/recipients.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "harness.h"
#include "panel.h"
#include "testing/servers.h"
#include "ui/reply.h"

namespace app {
namespace {

Msg from(std::string name, std::string addr, int day) {
  Msg m;
  m.From = std::move(name);
  m.Addr = std::move(addr);
  m.Date = absl::FromCivil(absl::CivilDay(2026, 3, day), absl::UTCTimeZone());
  return m;
}

// The account whose recipients are suggested.
const imap::Account home{.Name = "Home", .Host = "imap.example", .User = "me@home.example"};

// Two accounts' mail: the inbox and the Sent mail of me@home.example, and another account's inbox.
saved cache() {
  saved st;
  Msg older = from("Anna Berg", "anna@berg.example", 3);
  Msg newer = from("ANNA@berg.example", "ANNA@berg.example", 5);  // no name, other spelling
  Msg list = from("Club news", "news@club.example", 2);
  list.ReplyTo = "Desk@Club.example";
  Msg self = from("Me", "Me@Home.example", 1);  // a note to self in the inbox
  self.To = {"me@home.example"};
  st.Boxes[boxKey("me@home.example", "")].Msgs = {newer, list, older, self};
  Msg sent = from("Me", "me@home.example", 4);
  sent.To = {"bob@b.example", "me@home.example"};
  sent.Cc = {"carl@c.example", "bob@B.example"};
  st.Boxes[boxKey("me@home.example", "Sent")].Msgs = {sent};
  st.Boxes[boxKey("other@else.example", "")].Msgs = {from("Zed", "zed@z.example", 9)};
  return st;
}

TEST(Suggest, FromTheAccountsCacheByPrefix) {
  const saved st = cache();
  struct Case {
    const char* prefix;
    std::vector<std::string> want;  // addresses, in order
  } cases[] = {
      // The newest sighting first; equal dates by address; each address once in any case.
      {"", {"ANNA@berg.example", "bob@b.example", "carl@c.example", "Desk@Club.example", "news@club.example"}},
      {"an", {"ANNA@berg.example"}},
      {"B", {"ANNA@berg.example", "bob@b.example"}},  // a word of Anna's name, and bob's address
      {"carl@C", {"carl@c.example"}},
      {"desk", {"Desk@Club.example"}},
      {"me", {}},   // the account's own address, in any case, is never offered
      {"zed", {}},  // another account's mail
      {"x", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const ui::RecipientRow& r : Suggest(st, "me@home.example", c.prefix)) got.push_back(r.Addr);
    EXPECT_EQ(got, c.want) << "prefix \"" << c.prefix << "\"";
  }
  // The name a sender came with stays, even when its newest message gave none.
  EXPECT_EQ(Suggest(st, "me@home.example", "anna")[0].Name, "Anna Berg");
  EXPECT_TRUE(Suggest(saved{}, "me@home.example", "").empty());
}

class Recipients : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::SetupRot(ui::PaperPro, 0);
    Config cfg = testConfig(dir.Path());
    cfg.Accounts = {home};
    a = New(nullptr, cfg);
    a->st = cache();
    absl::MutexLock l(&a->mu);
    StartRecipients(*a, RecipientStep{.Title = "New message",
                                      .Next = [this](const std::vector<std::string>& to) { got = to; },
                                      .Back = [this] { backs++; }});
  }
  void tap(const ui::Rect& r) { a->Tap(base::Context::Background(), (r.X0 + r.X1) / 2, (r.Y0 + r.Y1) / 2); }
  RecipientsShown shown() { return ShownRecipients(*a); }
  void press(const std::string& label) {
    for (const ui::Key& k : shown().Layout.Keys) {
      if (k.Label != label) continue;
      ASSERT_TRUE(a->KeyAt((k.X0 + k.X1) / 2, (k.Y0 + k.Y1) / 2)) << label;
      tap(k);
      return;
    }
    FAIL() << "no key " << label;
  }
  void type(std::string_view s) {
    for (char c : s) press(c == '@' ? "@" : std::string(1, c));
  }

  testkit::TempDir dir;
  std::unique_ptr<App> a;
  std::vector<std::string> got;
  int backs = 0;
};

TEST_F(Recipients, TappedAndTypedAddressesGoToTheNextStep) {
  ASSERT_EQ(a->mode(), Mode::To);
  ASSERT_EQ(shown().Rows.size(), 5u);
  // NEXT with nothing chosen or typed stays, and says why.
  tap(shown().Layout.Next);
  EXPECT_TRUE(got.empty());

  // Typing narrows the rows; a tap chooses one and clears the field.
  type("ca");
  ASSERT_EQ(shown().Rows.size(), 1u);
  tap(shown().Layout.Rows[0]);
  EXPECT_EQ(shown().Chosen, std::vector<std::string>{"carl@c.example"});
  EXPECT_EQ(shown().Typed, "");
  // A chosen address is not offered again.
  EXPECT_EQ(shown().Rows.size(), 4u);

  // Something typed that is no address is refused at NEXT and stays to be corrected.
  type("zoe");
  tap(shown().Layout.Next);
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(shown().Typed, "zoe");
  press("@");
  type("z");
  press(".com");
  tap(shown().Layout.Next);
  EXPECT_EQ(got, (std::vector<std::string>{"carl@c.example", "zoe@z.com"}));
}

TEST_F(Recipients, DeleteOnAnEmptyFieldTakesTheLastAddressOff) {
  tap(shown().Layout.Rows[0]);
  tap(shown().Layout.Rows[0]);
  ASSERT_EQ(shown().Chosen.size(), 2u);
  type("b");
  press("DEL");  // the letter first
  EXPECT_EQ(shown().Chosen.size(), 2u);
  press("DEL");
  EXPECT_EQ(shown().Chosen, std::vector<std::string>{"ANNA@berg.example"});
  // BACK goes to the step before, which the caller named.
  tap(shown().Layout.Back);
  EXPECT_EQ(backs, 1);
  a->MultiTap();
  EXPECT_EQ(backs, 2);
}

// A key press draws over the picture on the panel only what it changed. After every step, on
// both tablets, the panel shows and the picture holds what a whole drawing gives (the other
// application is turned on the spot after each step, which draws it whole), and nothing but the
// first drawing was presented whole.
TEST(RecipientKeys, DrawOverThePictureWhatAWholeDrawingGives) {
  const std::pair<ui::Device, int> tablets[] = {{ui::PaperPro, 0}, {ui::PaperProMove, 1}};
  for (auto [dev, rot] : tablets) {
    ui::SetupRot(dev, rot);
    panelApp typing({home}), whole({home});
    for (panelApp* s : {&typing, &whole}) {
      s->a->st = cache();
      absl::MutexLock l(&s->a->mu);
      StartRecipients(*s->a, RecipientStep{.Title = "New message"});
    }
    // Letters that narrow the rows and DEL that widens them, the symbols and back, a row chosen,
    // an address refused at NEXT and its error taken away by the next key, DEL down to nothing
    // chosen (the top bar's NEXT turns plain), a shifted letter.
    for (std::string step : {"b", "o", "DEL", "123", "ABC", "row", "z", "o", "e", "next", "DEL",
                             "DEL", "DEL", "DEL", "DEL", "SHIFT", "Q"}) {
      for (panelApp* s : {&typing, &whole}) {
        const RecipientsShown shown = ShownRecipients(*s->a);
        ui::Rect at = step == "row"    ? shown.Layout.Rows.at(0)
                      : step == "next" ? shown.Layout.Next
                                       : ui::Rect{};
        for (const ui::Key& k : shown.Layout.Keys)
          if (k.Label == step) at = k;
        ASSERT_FALSE(at.Empty()) << step;
        s->a->Tap(base::Context::Background(), (at.X0 + at.X1) / 2, (at.Y0 + at.Y1) / 2);
      }
      whole.a->Rotate(nullptr);
      EXPECT_TRUE(samePicture(typing.d.panel, whole.d.panel))
          << "panel after " << step << " on tablet " << static_cast<int>(dev);
      EXPECT_TRUE(samePicture(typing.d.last(), whole.d.panel))
          << "picture after " << step << " on tablet " << static_cast<int>(dev);
    }
    EXPECT_EQ(ShownRecipients(*typing.a).Typed, "Q");
    EXPECT_EQ(typing.d.presents, 1);
  }
  ui::SetupRot(ui::PaperPro, 0);
}

}  // namespace
}  // namespace app
