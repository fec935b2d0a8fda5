// The reply flow: ready-made answers from replies.txt, the subject and quote, the typing rules,
// the screens and their taps, and the background send keeping the reply after a failure.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "absl/time/civil_time.h"
#include "app/app.h"
#include "app/reply.h"
#include "harness.h"
#include "sent_reply.h"
#include "testing/servers.h"
#include "ui/inbox.h"
#include "ui/reply.h"
#include "ui/ui.h"

namespace app {

void PrintTo(Mode m, std::ostream* os);

namespace {

TEST(LoadReplies, FileRulesAndFallback) {
  testkit::TempDir dir;
  EXPECT_EQ(LoadReplies(dir.File("missing.txt")), kBuiltInReplies);
  {
    std::ofstream f(dir.File("r.txt"), std::ios::binary);
    f << "\xEF\xBB\xBF  First  \r\n# a comment\n\n \t\n\xEF\xBB\xBFSecond\n";
    for (int i = 3; i <= 12; i++) f << "Answer " << i << "\n";
  }
  auto got = LoadReplies(dir.File("r.txt"));
  ASSERT_EQ(got.size(), 9u);
  EXPECT_EQ(got[0], "First");
  EXPECT_EQ(got[1], "Second");
  EXPECT_EQ(got[8], "Answer 9");
  {
    std::ofstream f(dir.File("comments.txt"));
    f << "# only\n#comments\n\n";
  }
  EXPECT_EQ(LoadReplies(dir.File("comments.txt")), kBuiltInReplies);
  {
    // A line past 64 KiB ends the reading; what came before stays.
    std::ofstream f(dir.File("long.txt"));
    f << "Kept\n" << std::string(70000, 'x') << "\nNever read\n";
  }
  EXPECT_EQ(LoadReplies(dir.File("long.txt")), std::vector<std::string>{"Kept"});
}

TEST(ReSubject, AddsReOnce) {
  const std::pair<const char*, const char*> cases[] = {
      {"Lunch", "Re: Lunch"},   {"  Lunch  ", "Re: Lunch"}, {"RE: Lunch", "RE: Lunch"},
      {" re:Lunch ", "re:Lunch"}, {"", "Re: "},             {"Reply soon", "Re: Reply soon"}};
  for (const auto& [in, want] : cases) EXPECT_EQ(reSubject(in), want) << in;
}

Msg letter() {
  Msg m;
  m.From = "Ann";
  m.Addr = "ann@example.org";
  m.Subject = "Lunch";
  m.Date = absl::FromCivil(absl::CivilMinute(2026, 3, 3, 21, 5), absl::UTCTimeZone());
  m.MsgID = "<m1@example.org>";
  m.Refs = "<m0@example.org>";
  m.HasBody = true;
  return m;
}

// GCC 12 at -O3 (the tablet's build) takes the strings of this table, destroyed on a path that an
// exception could take, for uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
TEST(ReplyAllCc, OthersOnceWithoutUsOrTheAddressee) {
  using list = std::vector<std::string>;
  struct Case {
    const char* name;
    std::string replyTo;
    list to, cc, want;
  };
  const std::string me = "me@home.example";
  const Case cases[] = {
      {"only us", "", {"me@home.example"}, {}, {}},
      {"to and cc in order", "", {"me@home.example", "bo@x.example"}, {"cy@x.example"},
       {"bo@x.example", "cy@x.example"}},
      {"our address in another case", "", {"ME@Home.Example", "bo@x.example"}, {}, {"bo@x.example"}},
      {"repeats in either list", "", {"bo@x.example", "BO@x.example"}, {"bo@X.example", "cy@x.example"},
       {"bo@x.example", "cy@x.example"}},
      {"the sender is the addressee", "", {"ANN@example.org", "bo@x.example"}, {}, {"bo@x.example"}},
      {"a Reply-To is the addressee, the sender stays", "list@x.example",
       {"list@x.example", "ann@example.org"}, {}, {"ann@example.org"}},
      {"a cache from before recipients were kept", "", {}, {}, {}},
  };
  for (const Case& c : cases) {
    Msg m = letter();
    m.ReplyTo = c.replyTo;
    m.To = c.to;
    m.Cc = c.cc;
    EXPECT_EQ(replyAllCc(m, me), c.want) << c.name;
  }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

TEST(Quote, AttributionParagraphsAndLimit) {
  Msg m = letter();
  m.Blocks = {{.Text = "Hello."}, {.Image = "/img/a.jpg"}, {.Text = "Lunch at one?"}};
  EXPECT_EQ(quote(m, absl::UTCTimeZone()),
            "On Tue, Mar 3, 2026 at 9:05 PM, Ann <ann@example.org> wrote:\n> Hello.\n>\n> Lunch at one?\n");
  m.Blocks = {{.Image = "/img/a.jpg"}};
  m.From = m.Addr;
  EXPECT_EQ(quote(m, absl::UTCTimeZone()), "On Tue, Mar 3, 2026 at 9:05 PM, ann@example.org wrote:\n");
  // 2,000 + 1,000 bytes fit exactly; the next block crosses the limit and is not written.
  m.Blocks = {{.Text = std::string(2000, 'a')}, {.Text = std::string(1000, 'b')}, {.Text = "c"}};
  std::string q = quote(m, absl::UTCTimeZone());
  EXPECT_NE(q.find(std::string(1000, 'b') + "\n>\n> [...]\n"), std::string::npos);
  EXPECT_TRUE(q.ends_with("> [...]\n"));
  EXPECT_EQ(q.find("> c"), std::string::npos);
}

ui::Key key(const char* out, ui::KeyAct act = ui::KeyAct::None) { return ui::Key{{}, out, out, act}; }

TEST(TypeReplyKey, Rules) {
  struct Case {
    const char* name;
    std::string text;
    int layer;
    ui::Key k;
    std::string wantText;
    int wantLayer;
  } cases[] = {
      {"capital is one-shot", "", 1, key("H"), "H", 0},
      {"sentence end capitalises", "Hi.", 0, key(" "), "Hi. ", 1},
      {"question and new line too", "Hi?", 0, key(" "), "Hi? ", 1},
      {"new line", "Hi", 0, key("\n", ui::KeyAct::Enter), "Hi\n", 1},
      {"symbols stay after ? space", "Hi?", 2, key(" "), "Hi? ", 2},
      {"layer key to symbols", "a", 0, key("", ui::KeyAct::Layer), "a", 2},
      {"layer key back to letters", "a", 2, key("", ui::KeyAct::Layer), "a", 0},
      {"shift swaps", "a", 0, key("", ui::KeyAct::Shift), "a", 1},
      {"shift back", "a", 1, key("", ui::KeyAct::Shift), "a", 0},
      {"delete", "ab", 0, key("", ui::KeyAct::Del), "a", 0},
      {"delete a whole character", "a\xC3\xA9", 0, key("", ui::KeyAct::Del), "a", 0},
      {"delete on empty", "", 1, key("", ui::KeyAct::Del), "", 1},
      {"3999 bytes take one more", std::string(3999, 'a'), 0, key("b"), std::string(3999, 'a') + "b", 0},
      {"4000 bytes take no more", std::string(4000, 'a'), 0, key("b"), std::string(4000, 'a'), 0},
      {"4000 bytes still delete", std::string(4000, 'a'), 0, key("", ui::KeyAct::Del), std::string(3999, 'a'), 0},
      // Accented letters: two or three bytes each, taken whole or not at all.
      {"accent one-shot capital", "", 4, key("\xC3\x89"), "\xC3\x89", 3},
      {"accents stay", "a", 3, key("\xC3\xA9"), "a\xC3\xA9", 3},
      {"no capital on accents", "Hi.", 3, key(" "), "Hi. ", 3},
      {"accent shift", "a", 3, key("", ui::KeyAct::Shift), "a", 4},
      {"accent shift back", "a", 4, key("", ui::KeyAct::Shift), "a", 3},
      {"ABC from accents", "a", 4, key("", ui::KeyAct::Layer), "a", 0},
      {"delete a three-byte character", "a\xE2\x82\xAC", 3, key("", ui::KeyAct::Del), "a", 3},
      {"3998 bytes take an accent", std::string(3998, 'a'), 3, key("\xC3\xA9"),
       std::string(3998, 'a') + "\xC3\xA9", 3},
      {"3999 bytes never cut one", std::string(3999, 'a'), 3, key("\xC3\xA9"), std::string(3999, 'a'), 3},
      {"3998 bytes never cut a euro", std::string(3998, 'a'), 3, key("\xE2\x82\xAC"), std::string(3998, 'a'), 3},
  };
  for (auto c : cases) {
    typeReplyKey(c.text, c.layer, c.k);
    EXPECT_EQ(c.text, c.wantText) << c.name;
    EXPECT_EQ(c.layer, c.wantLayer) << c.name;
  }
}

// Every key of both accent layers types its own letter, whole, and upper case lasts one letter.
TEST(TypeReplyKey, EveryAccentKeyTypesItsLetter) {
  ui::SetupRot(ui::PaperPro, 0);
  int n = 0;
  for (int layer : {ui::LayerAccents, ui::LayerAccentsUpper})
    for (const ui::Key& k : ui::KeysFor(layer, ui::KindReply)) {
      if (k.Act != ui::KeyAct::None || k.Out.size() < 2) continue;
      std::string text = "x", want = "x";
      want += k.Label;
      int l = layer;
      typeReplyKey(text, l, k);
      EXPECT_EQ(text, want) << k.Label;
      EXPECT_EQ(l, ui::LayerAccents) << k.Label;
      // DEL takes the whole letter back.
      typeReplyKey(text, l, key("", ui::KeyAct::Del));
      EXPECT_EQ(text, "x") << k.Label;
      n++;
    }
  EXPECT_EQ(n, 2 * 54);
}

// A hold takes back the letter its touch-down typed and opens the accents of its case; it does
// nothing on other keys, on other layers, or when the text is full (where the letter may not
// have been typed at all).
TEST(HoldKey, Rules) {
  struct Case {
    const char* name;
    std::string text;
    int layer;
    ui::Key k;
    bool held;
    std::string wantText;
    int wantLayer;
  } cases[] = {
      {"lower letter", "Caf" "e", 0, key("e"), true, "Caf", ui::LayerAccents},
      {"upper letter, keyboard back in lower case", "Hi. E", 0, key("e"), true, "Hi. ", ui::LayerAccentsUpper},
      {"a letter not the last typed", "Cafe", 0, key("z"), false, "Cafe", 0},
      {"an action key", "Cafe", 0, key("", ui::KeyAct::Del), false, "Cafe", 0},
      {"a symbol", "9", 2, key("9"), false, "9", 2},
      {"on the accents", "\xC3\xA9", 3, key("\xC3\xA9"), false, "\xC3\xA9", 3},
      {"full text", std::string(3999, 'a') + "e", 0, key("e"), false, std::string(3999, 'a') + "e", 0},
      {"empty text", "", 1, key("E"), false, "", 1},
  };
  for (auto c : cases) {
    EXPECT_EQ(HoldKey(c.text, c.layer, c.k, kReplyTyping), c.held) << c.name;
    EXPECT_EQ(c.text, c.wantText) << c.name;
    EXPECT_EQ(c.layer, c.wantLayer) << c.name;
  }
}

TEST(Ink, PictureBox) {
  ui::SetupRot(ui::PaperPro, 0);
  const ui::Rect area = ui::Geom().Writing;
  EXPECT_FALSE(inkImage({}, area));
  // A dot well inside: 42 pixels on every side of the point.
  auto dot = inkImage({{{800, 1000}}}, area);
  ASSERT_TRUE(dot);
  EXPECT_EQ(dot->width, 84);
  EXPECT_EQ(dot->height, 84);
  EXPECT_EQ(dot->At(42, 42), ui::Black);
  EXPECT_EQ(dot->At(38, 42), ui::White);  // the nib reaches 3 pixels
  // A dot 10 pixels inside the left edge: the box is cut there.
  auto edge = inkImage({{{area.X0 + 10, 1000}}}, area);
  ASSERT_TRUE(edge);
  EXPECT_EQ(edge->width, 10 + 42);
  EXPECT_EQ(edge->At(10, 42), ui::Black);
  // Points outside the area count for the box, which is still cut to the area.
  auto out = inkImage({{{800, 1000}, {800, area.Y1 + 300}}}, area);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->height, area.Y1 - (1000 - 42));
}

TEST(Mark, GrowsAroundSegments) {
  ui::Rect d;
  mark(d, 100, 200, 90, 210);
  EXPECT_EQ(d, (ui::Rect{82, 192, 108, 218}));
  mark(d, 300, 100, 300, 100);
  EXPECT_EQ(d, (ui::Rect{82, 92, 308, 218}));
}

class Flow : public ::testing::Test {
 protected:
  void SetUp() override { ui::SetupRot(ui::PaperPro, 0); }
  void TearDown() override {
    if (a) a->waitTasks();
  }
  // An application with one account and one open letter; send answers every send.
  void make(std::function<base::Result<Sent>()> send) {
    Config cfg = testConfig(dir.Path());
    cfg.Accounts = {imap::Account{.Name = "Home", .Host = "imap.gmail.com", .User = "me@gmail.com"}};
    cfg.Replies = {"Yes.", "No."};
    cfg.Deliver = recordSent(sentMu, out, send);
    a = New(&d, cfg);
    Msg m = letter();
    m.UID = 7;
    m.Blocks = {{.Text = "Lunch at one?"}};
    box& b = a->st.Boxes[boxKey("me@gmail.com", "")];
    b.Validity = 3;
    b.Msgs = {m};
    absl::MutexLock l(&a->mu);
    a->open(0);
  }
  void tap(int x, int y) { a->Tap(base::Context::Background(), x, y); }
  void tap(const ui::Rect& r) { tap((r.X0 + r.X1) / 2, (r.Y0 + r.Y1) / 2); }
  Mode mode() {
    absl::MutexLock l(&a->mu);
    return a->mode();
  }
  // Types a key of the typed-reply screen by its label.
  void press(const std::string& label) {
    for (const ui::Key& k : a->rp.kbLay.Keys) {
      if (k.Label != label) continue;
      ASSERT_TRUE(a->KeyAt((k.X0 + k.X1) / 2, (k.Y0 + k.Y1) / 2)) << label;
      tap(k);
      return;
    }
    FAIL() << "no key " << label;
  }

  testkit::TempDir dir;
  capableDisplay d;
  std::unique_ptr<App> a;
  std::mutex sentMu;
  std::vector<sentReply> out;
};

TEST_F(Flow, TypedReplyIsQuotedAndSent) {
  make([] { return base::Result<Sent>(Sent{.Copied = true}); });
  tap(ui::Geom().REPLY);
  ASSERT_EQ(mode(), Mode::Reply);
  tap(a->menuLay.Rows[1]);
  ASSERT_EQ(mode(), Mode::Type);
  EXPECT_EQ(d.fasts.back(), true);
  tap(a->rp.kbLay.Review);  // nothing typed: REVIEW does nothing
  EXPECT_EQ(mode(), Mode::Type);
  // The first letter is a capital and the keyboard falls back to lower case: a new keyboard,
  // so the whole screen is shown. A letter in the same layer shows only the rows it changed in
  // the text band: those of the first line.
  press("O");
  EXPECT_EQ(a->rp.layer, 0);
  int presents = d.presents;
  size_t rects = d.rects.size();
  press("k");
  EXPECT_EQ(d.presents, presents);
  ASSERT_EQ(d.rects.size(), rects + 1);
  const ui::Rect shown = d.rects.back();
  EXPECT_EQ(shown.X0, 0);
  EXPECT_EQ(shown.X1, ui::Geom().W);
  EXPECT_GE(shown.Y0, 300);
  EXPECT_LT(shown.Y0, 365);  // the first line's baseline
  EXPECT_GT(shown.Y1, 365);
  EXPECT_LE(shown.Y1, 365 + 58);
  for (const char* k : {"space", "NEW LINE", "space"}) press(k);
  EXPECT_EQ(a->rp.text, "Ok \n ");
  // Holding a letter takes it back and shows the accents; their keys type there, ABC goes back.
  press("e");
  const ui::Key held = a->rp.kbLay.Keys[2];
  a->Hold((held.X0 + held.X1) / 2, (held.Y0 + held.Y1) / 2);
  EXPECT_EQ(a->rp.text, "Ok \n ");
  ASSERT_EQ(a->rp.layer, ui::LayerAccents);
  press("\xC3\xA9");
  press("DEL");
  press("\xC3\xA8");
  press("ABC");
  EXPECT_EQ(a->rp.layer, ui::LayerLower);
  press("DEL");
  EXPECT_FALSE(a->KeyAt(5, 5));

  tap(a->rp.kbLay.Review);
  ASSERT_EQ(mode(), Mode::Confirm);
  EXPECT_EQ(a->rp.body, "Ok\n\nOn Tue, Mar 3, 2026 at 9:05 PM, Ann <ann@example.org> wrote:\n> Lunch at one?\n");
  // Back to editing, the whole screen is shown again, not only its band.
  tap(a->rp.cfLay.Back);
  ASSERT_EQ(mode(), Mode::Type);
  press("x");
  press("DEL");
  tap(a->rp.kbLay.Review);

  tap(a->rp.cfLay.Send);
  a->waitTasks();
  absl::MutexLock l(&a->mu);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].From, "me@gmail.com");
  EXPECT_EQ(out[0].To, "ann@example.org");
  EXPECT_EQ(out[0].Subject, "Re: Lunch");
  EXPECT_EQ(out[0].InReplyTo, "<m1@example.org>");
  EXPECT_EQ(out[0].References, "<m0@example.org> <m1@example.org>");
  EXPECT_TRUE(out[0].Body.starts_with("Ok\n")) << out[0].Body;
  EXPECT_NE(out[0].Body.find("On Tue, Mar 3, 2026 at 9:05 PM, Ann <ann@example.org> wrote:"), std::string::npos)
      << out[0].Body;
  EXPECT_FALSE(out[0].Picture);
  EXPECT_TRUE(a->rp.sent);
  EXPECT_FALSE(a->rp.busy);
  EXPECT_FALSE(ui::zeroTime(a->currentBox()->Msgs[0].Replied));
  std::ifstream saved(dir.File("mail.json"));
  std::string json((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  EXPECT_NE(json.find("\"Replied\":\"20"), std::string::npos);
}

TEST_F(Flow, ReplyToAllIsOfferedBelowTheWaysAndSendsTheOthersInCc) {
  make([] { return base::Result<Sent>(Sent{.Copied = true}); });
  tap(ui::Geom().REPLY);
  ASSERT_EQ(a->menuLay.Rows.size(), 3u);  // nobody else: nothing more is offered
  const ui::Rect typed = a->menuLay.Rows[1];
  tap(a->menuLay.Back);
  {
    absl::MutexLock l(&a->mu);
    Msg& m = a->currentBox()->Msgs[0];
    m.To = {"Me@Gmail.com", "bo@example.net"};
    m.Cc = {"ann@example.org", "cy@example.org", "BO@example.net"};
  }
  tap(ui::Geom().REPLY);
  ASSERT_EQ(a->menuLay.Rows.size(), 4u);
  EXPECT_EQ(a->menuLay.Rows[1], typed);  // the ways stay where they were
  tap(a->menuLay.Rows[3]);
  EXPECT_TRUE(a->rp.all);
  tap(a->menuLay.Rows[3]);  // and back to the sender alone
  EXPECT_FALSE(a->rp.all);
  tap(a->menuLay.Rows[3]);
  tap(a->menuLay.Rows[0]);
  ASSERT_EQ(mode(), Mode::Canned);
  tap(a->menuLay.Rows[0]);
  ASSERT_EQ(mode(), Mode::Confirm);
  EXPECT_EQ(a->rp.cc, (std::vector<std::string>{"bo@example.net", "cy@example.org"}));
  tap(a->rp.cfLay.Send);
  a->waitTasks();
  absl::MutexLock l(&a->mu);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].To, "ann@example.org");
  EXPECT_EQ(out[0].Cc, (std::vector<std::string>{"bo@example.net", "cy@example.org"}));
  EXPECT_EQ(headerOf(out[0].Bytes, "Cc"), "bo@example.net, cy@example.org");
}

TEST_F(Flow, EditingAfterReviewShowsTheWholeScreen) {
  make([] { return base::Result<Sent>(Sent{}); });
  tap(ui::Geom().REPLY);
  tap(a->menuLay.Rows[1]);
  press("A");
  tap(a->rp.kbLay.Review);
  // The confirmation screen was on the panel: presenting only the band would leave its rest.
  size_t rects = d.rects.size();
  int presents = d.presents;
  tap(a->rp.cfLay.Back);
  ASSERT_EQ(mode(), Mode::Type);
  EXPECT_EQ(d.presents, presents + 1);
  EXPECT_EQ(d.rects.size(), rects);
  press("b");
  EXPECT_EQ(d.presents, presents + 1);
  EXPECT_EQ(d.rects.size(), rects + 1);
}

TEST_F(Flow, FailedSendKeepsTheReplyToSendAgain) {
  int calls = 0;
  make([&calls]() -> base::Result<Sent> {
    if (calls++ == 0) return base::Fail("sign-in refused (535 no)", base::ErrorKind::SignInRefused);
    return Sent{};
  });
  tap(ui::Geom().REPLY);
  tap(a->menuLay.Rows[2]);  // handwriting
  ASSERT_EQ(mode(), Mode::Draw);
  ASSERT_TRUE(a->rp.frame);
  const ui::Rect area = ui::Geom().Writing;
  auto ctx = base::Context::Background();
  tap(a->rp.skLay.Review);  // no strokes: nothing
  EXPECT_EQ(mode(), Mode::Draw);
  a->Pen(ctx, ui::PenPhase::Down, 500, 600);
  a->Pen(ctx, ui::PenPhase::Move, 501, 600);  // one pixel: dropped
  a->Pen(ctx, ui::PenPhase::Move, 540, 640);
  a->Pen(ctx, ui::PenPhase::Up, 540, 640);
  a->Pen(ctx, ui::PenPhase::Down, 700, 700);
  a->Pen(ctx, ui::PenPhase::Up, 700, 700);
  ASSERT_EQ(a->rp.strokes.size(), 2u);
  EXPECT_EQ(a->rp.strokes[0], (std::vector<point>{{500, 600}, {540, 640}}));
  EXPECT_EQ(a->rp.frame->At(520, 620), ui::Black);
  EXPECT_TRUE(a->rp.dirty.Empty());  // the lift showed what was pending
  // The pen on a button: nothing drawn, and its lift is a tap (UNDO STROKE).
  const ui::Rect undo = a->rp.skLay.Undo;
  ASSERT_FALSE(area.In(undo.X0 + 5, undo.Y0 + 5));
  a->Pen(ctx, ui::PenPhase::Down, undo.X0 + 5, undo.Y0 + 5);
  a->Pen(ctx, ui::PenPhase::Up, undo.X0 + 5, undo.Y0 + 5);
  ASSERT_EQ(a->rp.strokes.size(), 1u);
  EXPECT_EQ(a->rp.frame->At(700, 700), ui::White);

  tap(a->rp.skLay.Review);
  ASSERT_EQ(mode(), Mode::Confirm);
  ASSERT_FALSE(a->rp.png.empty());
  EXPECT_TRUE(a->rp.body.starts_with("My reply is handwritten — please see the attached picture.\n\n"));
  tap(a->rp.cfLay.Send);
  a->waitTasks();
  {
    absl::MutexLock l(&a->mu);
    EXPECT_FALSE(a->rp.sent);
    EXPECT_EQ(a->rp.err, "Home: sign-in refused — check the app password or sign in again");
    EXPECT_EQ(a->rp.strokes.size(), 1u);
    EXPECT_FALSE(a->rp.cfLay.Send.Empty());
    EXPECT_TRUE(ui::zeroTime(a->currentBox()->Msgs[0].Replied));
  }
  tap(a->rp.cfLay.Send);  // again
  a->waitTasks();
  absl::MutexLock l(&a->mu);
  EXPECT_TRUE(a->rp.sent);
  EXPECT_TRUE(a->rp.err.empty());
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].Bytes, out[0].Bytes);  // the kept reply, not a new one
  EXPECT_TRUE(out[1].Picture);
}

TEST_F(Flow, BusySendIgnoresTapsAndACheckThatReplacedTheMailboxStillFindsTheMessage) {
  std::promise<void> release;
  auto released = release.get_future().share();
  make([released] {
    released.wait();
    return base::Result<Sent>(Sent{});
  });
  tap(ui::Geom().REPLY);
  tap(a->menuLay.Rows[0]);
  ASSERT_EQ(mode(), Mode::Canned);
  tap(a->menuLay.Rows[1]);
  ASSERT_EQ(mode(), Mode::Confirm);
  EXPECT_TRUE(a->rp.body.starts_with("No.\n\n"));
  tap(a->rp.cfLay.Send);
  EXPECT_TRUE(a->rp.busy);
  tap(ui::Geom().BACK);
  a->MultiTap();
  EXPECT_EQ(mode(), Mode::Confirm);
  {
    // A mail check replaces the mailbox: a new message arrived in front of the one answered.
    absl::MutexLock l(&a->mu);
    box& b = *a->currentBox();
    Msg fresh = letter();
    fresh.UID = 9;
    b.Msgs.insert(b.Msgs.begin(), fresh);
  }
  release.set_value();
  a->waitTasks();
  absl::MutexLock l(&a->mu);
  EXPECT_TRUE(a->rp.sent);
  EXPECT_TRUE(ui::zeroTime(a->currentBox()->Msgs[0].Replied));
  EXPECT_FALSE(ui::zeroTime(a->currentBox()->Msgs[1].Replied));
}

}  // namespace
}  // namespace app
