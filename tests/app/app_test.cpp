// The application core: defaults, the inbox view, paging and screen turns, tab switching, the
// multi-finger tap in every mode, rotation, and input in every mode leaving the lock free.
#include "app/app.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "absl/time/civil_time.h"
#include "absl/time/clock.h"
#include "harness.h"
#include "testing/servers.h"
#include "ui/inbox.h"
#include "ui/ui.h"

namespace app {

// Failures name the mode by its text form.
void PrintTo(Mode m, std::ostream* os) { *os << '"' << ModeName(m) << '"'; }

namespace {

imap::Account acct(const std::string& name) {
  return imap::Account{.Name = name, .Host = "imap.example.com", .User = name + "@example.com"};
}

Msg message(uint32_t uid) {
  Msg m;
  m.UID = uid;
  m.From = "Sender " + std::to_string(uid);
  m.Subject = "Subject " + std::to_string(uid);
  m.HasBody = true;
  return m;
}

// requireLockFree ends the test program when the application lock cannot be taken within a few
// seconds after `what`: the lock was left held, and the next input would deadlock. Another thread
// tries, as a lock this thread still held would deadlock it; background tasks may hold it briefly.
void requireLockFree(App& a, const std::string& what) {
  auto taken = std::make_shared<std::promise<void>>();
  auto f = taken->get_future();
  std::thread t([&a, taken] {
    absl::MutexLock l(&a.mu);
    taken->set_value();
  });
  // Joined, so the lock is given back before the test goes on and may destroy the application.
  if (f.wait_for(std::chrono::seconds(5)) == std::future_status::ready) {
    t.join();
    return;
  }
  std::fprintf(stderr, "the application lock is still held after %s\n", what.c_str());
  std::abort();
}

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override { ui::SetupRot(ui::PaperPro, 0); }

  // An application with the given accounts, each holding n messages in its inbox.
  std::unique_ptr<App> make(Display* d, int accounts, int n) {
    dirs.push_back(std::make_unique<testkit::TempDir>());
    Config cfg = testConfig(dirs.back()->Path());
    for (int i = 0; i < accounts; i++) cfg.Accounts.push_back(acct("acct" + std::to_string(i)));
    auto a = New(d, cfg);
    for (const auto& ac : a->cfg.Accounts) {
      box& b = a->st.Boxes[boxKey(ac.User, "")];
      for (int i = 0; i < n; i++) b.Msgs.push_back(message(100 + i));
    }
    a->st.Updated = absl::Now();
    a->save();  // Start reads the cache from mail.json
    a->Flush();
    return a;
  }

  std::vector<std::unique_ptr<testkit::TempDir>> dirs;

  static void tap(App& a, const ui::Rect& r) {
    ASSERT_FALSE(r.Empty());
    a.Tap(base::Context::Background(), (r.X0 + r.X1) / 2, (r.Y0 + r.Y1) / 2);
  }
};

TEST_F(AppTest, NewAppliesDefaultsOnlyToEmptyFields) {
  fakeDisplay d;
  auto a = New(&d, Config{});
  EXPECT_EQ(a->cfg.Keep, 50);
  EXPECT_EQ(a->cfg.Stale, absl::Minutes(15));
  EXPECT_EQ(a->cfg.Library, "/home/root/.local/share/remarkable/xochitl");
  EXPECT_TRUE(a->cfg.Loc.has_value());
  EXPECT_EQ(a->pages.size(), 1u);
  EXPECT_EQ(a->st.Version, 5);

  Config set{.Keep = 7, .Stale = absl::Minutes(2), .Library = "/lib"};
  set.Loc = absl::UTCTimeZone();
  set.Accounts = {acct("a"), acct("b"), acct("c")};
  auto b = New(&d, set);
  EXPECT_EQ(b->cfg.Keep, 7);
  EXPECT_EQ(b->cfg.Stale, absl::Minutes(2));
  EXPECT_EQ(b->cfg.Library, "/lib");
  EXPECT_EQ(b->cfg.Loc->name(), "UTC");
  EXPECT_EQ(b->pages, (std::vector<int>{0, 0, 0}));
}

TEST_F(AppTest, StartDrawsTheInboxOnItsInboxWithEveryAccount) {
  fakeDisplay d;
  auto a = make(&d, 2, 3);
  a->st.Current["acct1@example.com"] = "Archive";
  a->Start(base::Context::Background());
  EXPECT_EQ(d.presents, 1);
  EXPECT_EQ(d.last().width, 1620);
  EXPECT_TRUE(a->st.Current.empty());
  EXPECT_EQ(a->lay.Tabs.size(), 2u);
  EXPECT_EQ(a->lay.Rows.size(), 3u);
  EXPECT_EQ(a->turns, 0);
}

TEST_F(AppTest, WithoutAccountsTheInboxInvitesToAddOne) {
  fakeDisplay d;
  auto a = make(&d, 0, 0);
  a->Start(base::Context::Background());
  absl::MutexLock lock(&a->mu);
  ui::InboxView v = a->inboxView();
  EXPECT_EQ(v.Empty, (std::vector<std::string>{"No mail account is set up yet.",
                                               "Add one here: you need your email address",
                                               "and, for most mail, an app password."}));
  EXPECT_FALSE(a->lay.Accounts.Empty());  // the add button
  EXPECT_TRUE(a->lay.Tabs.empty());
  EXPECT_EQ(a->msg(), nullptr);
}

TEST_F(AppTest, TheConfiguredClockGivesTheTime) {
  fakeDisplay d;
  const absl::Time t = absl::FromCivil(absl::CivilSecond(2026, 3, 3, 10, 42, 0), absl::UTCTimeZone());
  testkit::TempDir dir;
  Config cfg = testConfig(dir.Path());
  cfg.Clock = [t] { return t; };
  auto a = New(&d, cfg);
  absl::MutexLock lock(&a->mu);
  EXPECT_EQ(a->now(), t);
  EXPECT_EQ(a->inboxView().Now, t);
  a->st.Updated = t - absl::Minutes(15);
  EXPECT_FALSE(a->stale());
  a->st.Updated = t - absl::Minutes(15) - absl::Seconds(1);
  EXPECT_TRUE(a->stale());
  EXPECT_TRUE(New(&d, Config{})->cfg.Clock);  // the system's clock by default
}

TEST_F(AppTest, StaleCache) {
  struct Case {
    const char* name;
    absl::Duration age;  // since the last check; InfiniteDuration for never
    bool cacheSecond;    // whether the second account's inbox is cached
    bool stale;
  };
  const Case cases[] = {
      {"never checked", absl::InfiniteDuration(), true, true},
      {"fresh and complete", absl::Minutes(1), true, false},
      {"older than the limit", absl::Minutes(16), true, true},
      {"an account's inbox missing", absl::Minutes(1), false, true},
  };
  for (const auto& c : cases) {
    fakeDisplay d;
    auto a = make(&d, 2, 1);
    if (!c.cacheSecond) a->st.Boxes.erase(boxKey("acct1@example.com", ""));
    // Another mailbox cached for the account does not stand in for its inbox.
    a->st.Boxes[boxKey("acct1@example.com", "Archive")] = box{};
    a->st.Updated = c.age == absl::InfiniteDuration() ? base::kZeroTime : absl::Now() - c.age;
    EXPECT_EQ(a->stale(), c.stale) << c.name;
  }
}

TEST_F(AppTest, InboxViewLabelsAndRows) {
  fakeDisplay d;
  auto a = make(&d, 1, 0);
  const std::string user = "acct0@example.com";
  absl::MutexLock lock(&a->mu);
  EXPECT_EQ(a->inboxView().Label, "Inbox");
  EXPECT_FALSE(a->inboxView().ShowLabel);

  a->st.Labels[user] = {{"INBOX", "Inbox (all)", imap::BoxKind::Inbox}, {"&AMk-t&AOk-", "Été", imap::BoxKind::Folder}};
  EXPECT_EQ(a->inboxView().Label, "Inbox (all)");
  EXPECT_TRUE(a->inboxView().ShowLabel);
  a->st.Current[user] = "&AMk-t&AOk-";
  EXPECT_EQ(a->inboxView().Label, "Été");
  a->st.Current[user] = "Gone";
  EXPECT_EQ(a->inboxView().Label, "Gone");

  // Only Gmail's server calls its mailboxes labels.
  for (auto [host, folders] : {std::pair{"imap.example.com", true}, {"imap.gmail.com", false},
                               {"imap.googlemail.com:993", false}}) {
    a->cfg.Accounts[0].Host = host;
    EXPECT_EQ(a->inboxView().Folders, folders) << host;
  }

  Msg m = message(7);
  m.To = {"bo@example.org"};
  a->st.Boxes[boxKey(user, "Gone")].Msgs = {m, m};
  ASSERT_EQ(a->inboxView().Rows.size(), 2u);
  EXPECT_EQ(a->inboxView().Rows[0].From, m.From);

  // In the Sent mailbox, whatever the server calls it, a row names whom the message went to.
  for (const char* label : {"Sent", "Sent Items", "sent messages"}) {
    a->st.Labels[user] = {{"INBOX", "Inbox", imap::BoxKind::Inbox}, {"Out", label, imap::BoxKind::System}};
    a->st.Current[user] = "Out";
    a->st.Boxes[boxKey(user, "Out")].Msgs = {m};
    EXPECT_EQ(a->inboxView().Rows.at(0).From, "To: bo@example.org") << label;
  }
  a->st.Labels[user][1].Label = "Sentimental";
  EXPECT_EQ(a->inboxView().Rows.at(0).From, m.From);
}

TEST_F(AppTest, InboxRowFromMessage) {
  const std::string long1(200, 'a'), long2(30, 'b');
  struct Case {
    const char* name;
    std::vector<article::Block> blocks;
    std::vector<std::string> attach;
    bool unread, opened;
    std::string snippet;
    bool attachMark, unreadMark;
  };
  const Case cases[] = {
      {"text only", {{.Text = "Hello"}, {.Text = "there"}}, {}, true, false, "Hello there ", false,
       true},
      {"stops before a picture",
       {{.Text = "Before"}, {.Image = "/img/x.jpg", .Text = "cap"}, {.Text = "After"}},
       {},
       false,
       false,
       "Before ",
       false,  // a picture is no file to save
       false},
      {"stops once past 220 bytes",
       {{.Text = long1}, {.Text = long2}, {.Text = "never"}},
       {},
       true,
       true,
       long1 + " " + long2 + " ",
       false,
       false},
      {"attachment not kept", {}, {"a.zip"}, false, true, "", false, false},
  };
  for (const auto& c : cases) {
    Msg m = message(1);
    m.Blocks = c.blocks;
    m.Attach = c.attach;
    m.Unread = c.unread;
    m.Opened = c.opened;
    ui::Row r = inboxRow(m);
    EXPECT_EQ(r.Snippet, c.snippet) << c.name;
    EXPECT_EQ(r.Attach, c.attachMark) << c.name;
    EXPECT_EQ(r.Unread, c.unreadMark) << c.name;
    EXPECT_EQ(r.From, m.From) << c.name;
  }
  // A kept PDF is a file to save.
  Msg m = message(1);
  m.Files = {{"Programme.pdf", "/data/files/p.pdf"}};
  EXPECT_TRUE(inboxRow(m).Attach);

  // Answered from the tablet, or elsewhere as the server's flag tells, shows the same mark.
  Msg ans = message(2);
  EXPECT_FALSE(inboxRow(ans).Answered);
  ans.Replied = absl::FromUnixSeconds(1767225600);
  EXPECT_TRUE(inboxRow(ans).Answered);
  ans.Replied = base::kZeroTime;
  ans.Answered = true;
  EXPECT_TRUE(inboxRow(ans).Answered);

  // A sent message names its recipients; one cached before they were kept still shows a name.
  Msg out = message(3);
  out.To = {"ann@example.org", "bo@example.org"};
  EXPECT_EQ(inboxRow(out, true).From, "To: ann@example.org, bo@example.org");
  EXPECT_EQ(inboxRow(out).From, out.From);
  out.To.clear();
  EXPECT_EQ(inboxRow(out, true).From, out.From);
}

// Swipes page through the inbox; moves past either end change nothing and count no turn.
TEST_F(AppTest, SwipePagesWithinLimits) {
  fakeDisplay d;
  auto a = make(&d, 1, 20);  // 8 rows a page: 3 pages
  a->Start(base::Context::Background());
  ASSERT_EQ(a->lay.Pages, 3);
  struct Step {
    int dx;
    int page, presents, turns;
  };
  const Step steps[] = {
      {+300, 0, 1, 0},  // right on the first page: nothing
      {-300, 1, 2, 1}, {-300, 2, 3, 2},
      {-300, 2, 3, 2},  // left on the last page: nothing
      {+300, 1, 4, 3},
  };
  for (const auto& s : steps) {
    a->Swipe(s.dx);
    EXPECT_EQ(a->pages[0], s.page);
    EXPECT_EQ(d.presents, s.presents);
    EXPECT_EQ(a->turns, s.turns);
  }
}

TEST_F(AppTest, EverySixthTurnRefreshesDeeply) {
  fakeDisplay d;
  auto a = make(&d, 2, 80);  // 10 pages per account
  a->Start(base::Context::Background());
  for (int i = 0; i < 5; i++) a->Swipe(-300);
  EXPECT_EQ(d.deep, 0);
  tap(*a, a->lay.Tabs[1]);  // a tab switch is the sixth turn
  EXPECT_EQ(a->turns, 6);
  EXPECT_EQ(d.deep, 1);
  for (int i = 0; i < 6; i++) tap(*a, i % 2 ? a->lay.Prev : a->lay.Next);
  EXPECT_EQ(a->turns, 12);
  EXPECT_EQ(d.deep, 2);
}

TEST_F(AppTest, TabsKeepTheirOwnPage) {
  fakeDisplay d;
  auto a = make(&d, 2, 20);
  a->Start(base::Context::Background());
  tap(*a, a->lay.Next);
  ASSERT_EQ(a->pages, (std::vector<int>{1, 0}));
  tap(*a, a->lay.Tabs[1]);
  EXPECT_EQ(a->tab, 1);
  EXPECT_TRUE(a->lay.Prev.Empty());  // the second account shows its first page
  int before = d.presents;
  tap(*a, a->lay.Tabs[1]);  // the selected tab again: nothing
  EXPECT_EQ(d.presents, before);
  tap(*a, a->lay.Tabs[0]);
  EXPECT_EQ(a->tab, 0);
  EXPECT_FALSE(a->lay.Prev.Empty());
  EXPECT_EQ(a->pages, (std::vector<int>{1, 0}));
}

TEST_F(AppTest, StoredPageIsLoweredToTheLastPage) {
  fakeDisplay d;
  auto a = make(&d, 1, 9);  // 2 pages
  a->pages[0] = 5;
  a->Start(base::Context::Background());
  EXPECT_EQ(a->pages[0], 1);
}

TEST_F(AppTest, MultiTapByMode) {
  struct Case {
    const char* name;
    Mode mode;
    bool replyBusy, acctBusy, selecting, selBusy;
    Mode after;
    std::vector<bool> fasts;
    int presents;  // by the multi-finger tap itself
    bool cancelled;
    bool selectingAfter;
  };
  const Case cases[] = {
      {"reply screen", Mode::Type, false, false, false, false, Mode::Msg, {false}, 1, false,
       false},
      {"reply being sent", Mode::Confirm, true, false, false, false, Mode::Confirm, {}, 0, false,
       false},
      {"save menu", Mode::Save, false, false, false, false, Mode::Msg, {}, 1, false, false},
      {"sign-in screen", Mode::SignIn, false, false, false, false, Mode::Inbox, {false}, 1, true,
       false},
      {"password being tried", Mode::AddPass, false, true, false, false, Mode::AddPass, {}, 0,
       false, false},
      {"mailbox chooser", Mode::Labels, false, false, false, false, Mode::Inbox, {}, 1, false,
       false},
      {"message", Mode::Msg, false, false, false, false, Mode::Inbox, {}, 1, false, false},
      {"inbox", Mode::Inbox, false, false, false, false, Mode::Inbox, {}, 0, false, false},
      {"inbox selecting", Mode::Inbox, false, false, true, false, Mode::Inbox, {}, 1, false,
       false},
      {"inbox deleting", Mode::Inbox, false, false, true, true, Mode::Inbox, {}, 0, false, true},
  };
  for (const auto& c : cases) {
    capableDisplay d;
    auto a = make(&d, 1, 3);
    a->Start(base::Context::Background());
    bool cancelled = false;
    a->setMode(c.mode);
    a->rp.busy = c.replyBusy;
    a->ac.busy = c.acctBusy;
    a->ac.cancel = [&] { cancelled = true; };
    a->ac.gen = 4;
    a->sel.on = c.selecting;
    a->sel.busy = c.selBusy;
    a->sel.picked[100] = true;
    int before = d.presents;
    a->MultiTap();
    EXPECT_EQ(a->mode(), c.after) << c.name;
    EXPECT_EQ(d.fasts, c.fasts) << c.name;
    EXPECT_EQ(d.presents - before, c.presents) << c.name;
    EXPECT_EQ(cancelled, c.cancelled) << c.name;
    EXPECT_EQ(a->ac.gen, c.cancelled ? 5 : 4) << c.name;
    EXPECT_EQ(a->ac.cancel == nullptr, c.cancelled) << c.name;
    EXPECT_EQ(a->sel.on, c.selectingAfter) << c.name;
    if (c.selecting && !c.selectingAfter) {
      EXPECT_TRUE(a->sel.picked.empty()) << c.name;
    }
  }
}

TEST_F(AppTest, MessageModeTaps) {
  const ui::Geometry& g = ui::Geom();
  struct Case {
    const char* name;
    int x, y;
    Mode after;
  };
  const Case cases[] = {
      {"BACK", g.BACK.X0 + 5, g.BACK.Y0 + 5, Mode::Inbox},
      {"header, left half", g.W / 2 - 1, 189, Mode::Inbox},
      {"header, right half", g.W / 2, 189, Mode::Msg},
      {"below the header, right", g.W - 10, 190, Mode::Msg},
      {"below the header, left third", 10, 190, Mode::Msg},
  };
  for (const auto& c : cases) {
    fakeDisplay d;
    auto a = make(&d, 1, 3);
    a->Start(base::Context::Background());
    a->setMode(Mode::Msg);
    int presents = d.presents, turns = a->turns;
    a->Tap(base::Context::Background(), c.x, c.y);
    EXPECT_EQ(a->mode(), c.after) << c.name;
    bool backed = c.after == Mode::Inbox;
    EXPECT_EQ(d.presents - presents, backed ? 1 : 0) << c.name;
    EXPECT_EQ(a->turns - turns, backed ? 1 : 0) << c.name;
  }
}

TEST_F(AppTest, SelectThenMultiTapLeavesSelection) {
  fakeDisplay d;
  auto a = make(&d, 1, 3);
  a->Start(base::Context::Background());
  a->status = "acct0: could not connect";
  a->news = "1 message moved to Trash";
  {
    absl::MutexLock lock(&a->mu);
    a->lay.Select = {10, 10, 50, 50};  // SELECT is drawn only once deletion is configured
  }
  a->Tap(base::Context::Background(), 20, 20);
  EXPECT_TRUE(a->sel.on);
  EXPECT_TRUE(a->status.empty() && a->news.empty());
  EXPECT_EQ(d.presents, 2);
  a->MultiTap();
  EXPECT_FALSE(a->sel.on);
  EXPECT_EQ(d.presents, 3);
}

// Whatever the screen, no tap, pen stroke or key leaves the lock held. Every network operation
// the input may start meets an offline fake, and everything it may write goes to a temporary
// folder.
TEST_F(AppTest, AnyInputInAnyModeReleasesTheLock) {
  testkit::TempDir dir;
  fakeDisplay d;
  Config cfg = testConfig(dir.File("data"));
  for (int i = 0; i < 2; i++) cfg.Accounts.push_back(acct("acct" + std::to_string(i)));
  cfg.AccountsPath = dir.File("data/accounts.txt");
  std::filesystem::create_directories(cfg.DataDir);
  cfg.Fetch = offlineFetch();
  cfg.Check = offlineCheck();
  cfg.Deliver = offlineDeliver();
  cfg.Delete = offlineDelete();
  cfg.OnExit = [] {};
  auto a = New(&d, cfg);
  for (const auto& ac : a->cfg.Accounts) {
    box& b = a->st.Boxes[boxKey(ac.User, "")];
    for (int i = 0; i < 20; i++) b.Msgs.push_back(message(100 + i));
  }
  a->st.Labels["acct0@example.com"] = {{"INBOX", "Inbox", imap::BoxKind::Inbox}, {"Work", "Work", imap::BoxKind::Folder}};
  a->st.Updated = absl::Now();
  a->save();  // Start reads the cache from mail.json
  a->Flush();
  a->Start(base::Context::Background());

  const ui::Geometry& g = ui::Geom();
  for (Mode m : {Mode::Inbox, Mode::Msg, Mode::Labels, Mode::Save, Mode::Reply, Mode::Canned,
                 Mode::Type, Mode::Draw, Mode::Confirm, Mode::Accounts, Mode::AddEmail,
                 Mode::AddServer, Mode::AddSend, Mode::AddPass, Mode::SignIn, Mode::Settings}) {
    const std::string in = " in mode \"" + std::string(ModeName(m)) + "\"";
    for (int y = g.H / 16; y < g.H; y += g.H / 8) {
      for (int x = g.W / 12; x < g.W; x += g.W / 6) {
        const std::string at = std::to_string(x) + "," + std::to_string(y) + in;
        a->setMode(m);
        a->Tap(base::Context::Background(), x, y);
        requireLockFree(*a, "a tap at " + at);
        a->setMode(m);
        a->Pen(base::Context::Background(), ui::PenPhase::Down, x, y);
        requireLockFree(*a, "the pen at " + at);
        (void)a->KeyAt(x, y);
        requireLockFree(*a, "a key at " + at);
      }
    }
    a->MultiTap();
    requireLockFree(*a, "a multi-finger tap" + in);
  }
  a->waitTasks();
  requireLockFree(*a, "the background tasks");
}

TEST_F(AppTest, ExitReleasesTheLockBeforeCallingOnExit) {
  testkit::TempDir dir;
  fakeDisplay d;
  Config cfg = testConfig(dir.Path());
  bool drawing = true;
  App* self = nullptr;
  cfg.OnExit = [&] { drawing = self->Drawing(); };  // would deadlock under the lock
  auto a = New(&d, cfg);
  self = a.get();
  a->Start(base::Context::Background());
  tap(*a, a->lay.Exit);
  EXPECT_FALSE(drawing);
}

TEST_F(AppTest, RotateRedrawsForTheNewGeometry) {
  struct Case {
    const char* name;
    Mode mode;
    int frameWidth;  // the handwriting frame after the turn: kept, or drawn anew for the new width
  };
  const Case cases[] = {{"inbox", Mode::Inbox, 4}, {"handwriting", Mode::Draw, 2160}};
  for (const auto& c : cases) {
    ui::SetupRot(ui::PaperPro, 0);
    fakeDisplay d;
    auto a = make(&d, 1, 3);
    a->Start(base::Context::Background());
    {
      absl::MutexLock l(&a->mu);
      if (c.mode != Mode::Inbox) a->open(0);  // handwriting answers the open message
      a->setMode(c.mode);
      a->rp.frame = base::Image::New(4, 4);
      a->rp.kbShown = 3;
    }
    int presents = d.presents;
    a->Rotate([] { ui::SetupRot(ui::PaperPro, 1); });
    EXPECT_EQ(ui::Geom().W, 2160) << c.name;
    EXPECT_EQ(d.deep, 1) << c.name;
    EXPECT_EQ(a->rp.kbShown, 0u) << c.name;
    ASSERT_TRUE(a->rp.frame.has_value()) << c.name;
    EXPECT_EQ(a->rp.frame->width, c.frameWidth) << c.name;
    if (c.mode == Mode::Inbox) {
      EXPECT_EQ(d.presents, presents + 1) << c.name;
      EXPECT_EQ(d.last().width, 2160) << c.name;
    }
  }
  ui::SetupRot(ui::PaperPro, 0);
}

TEST(RotatedPage, KeepsTheRelativePlace) {
  struct Case {
    int page, oldCount, newCount, want;
  };
  const Case cases[] = {
      {3, 10, 7, 2},  // 7 * 3 / 10 + 0.01 = 2.11
      {9, 10, 7, 6},  // the last page stays the last
      {3, 6, 6, 3},   // same count, same page
      {6, 7, 7, 6},   // 7 * 6 / 7 is exact; no rounding down to 5
      {2, 4, 9, 4},   // growing: 9 * 2 / 4 = 4.5
      {0, 0, 5, 0},   // no pages before counts as one
      {4, 5, 0, 0},   // never below the first page
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rotatedPage(c.page, c.oldCount, c.newCount), c.want)
        << c.page << " of " << c.oldCount << " into " << c.newCount;
  }
}

TEST_F(AppTest, FastOnlyWhenTheDisplayOffersIt) {
  fakeDisplay plain;
  auto a = make(&plain, 1, 0);
  a->fast(true);  // nothing to call, and no harm
  capableDisplay f;
  auto b = make(&f, 1, 0);
  b->fast(true);
  b->fast(false);
  EXPECT_EQ(f.fasts, (std::vector<bool>{true, false}));
}

TEST_F(AppTest, BackgroundTasksAreCounted) {
  fakeDisplay d;
  auto a = make(&d, 0, 0);
  // The cache written by make is flushed, but its writer's thread may not have ended yet.
  a->waitTasks();
  std::atomic<int> ran{0};
  std::mutex gate;
  gate.lock();
  for (int i = 0; i < 3; i++) {
    ASSERT_TRUE(a->spawn([&] {
      std::lock_guard l(gate);
      ran++;
    }));
  }
  EXPECT_EQ(a->wg->Running(), 3);
  gate.unlock();
  a->waitTasks();
  EXPECT_EQ(ran, 3);
  EXPECT_EQ(a->wg->Running(), 0);
}

}  // namespace
}  // namespace app
