// The reader's settings: settings.json read leniently and kept across a restart, the text size
// laying the open message out again at the same relative page, web pictures and the deep refresh
// following the settings, and the mail check that runs while the program is open.
#include "app/settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "absl/time/clock.h"
#include "app/app.h"
#include "harness.h"
#include "testing/servers.h"
#include "ui/settings.h"
#include "ui/ui.h"

namespace app {
namespace {

void writeFile(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

struct damagedCase {
  const char* name;
  std::string_view contents;
  Settings want;
  bool damaged;
};

TEST(SettingsFile, DamagedOrStrangeContentsFallBackKeyByKey) {
  const Settings d{};  // text size 2, web pictures on, deep refresh 6, no periodic check
  Settings bigText = d;
  bigText.TextSize = 3;
  Settings clamped{.TextSize = 4, .WebImages = false, .DeepEvery = kMinDeepEvery, .CheckEvery = kMaxCheckEvery};
  Settings deep10 = d;
  deep10.DeepEvery = 10;
  const damagedCase cases[] = {
      {"empty", "", d, true},
      {"cut off", "{\"textSize\": 3, \"webIm", d, true},
      {"not an object", "[3, false, 6]", d, true},
      {"binary", std::string_view("\0\xff\xfe{\x01", 5), d, true},
      {"a known key of the wrong type keeps the others", "{\"textSize\": \"big\", \"deepRefreshEvery\": 10}", deep10,
       true},
      {"unknown keys are passed over", "{\"textSize\": 3, \"colour\": \"sepia\", \"v\": [1]}", bigText, false},
      {"out of range is clamped",
       "{\"textSize\": 9, \"webImages\": false, \"deepRefreshEvery\": -4, \"checkEveryMinutes\": 1e9}", clamped,
       false},
  };
  testkit::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(dir.File("settings.json"), std::string(c.contents));
    loadedSettings got = LoadSettings(dir.File("settings.json"), d);
    EXPECT_EQ(got.settings, c.want);
    EXPECT_EQ(got.damaged, c.damaged);
  }
  // A file far larger than settings ever are is not ours, whatever it starts with.
  std::string big = "{\"textSize\": 3, \"pad\": \"";
  big.append(100 << 10, 'x');
  big += "\"}";
  writeFile(dir.File("settings.json"), big);
  EXPECT_TRUE(LoadSettings(dir.File("settings.json"), d).damaged);
}

TEST(SettingsFile, MissingIsAFirstStartAndAFolderIsDamage) {
  testkit::TempDir dir;
  Settings d{.WebImages = false};
  loadedSettings missing = LoadSettings(dir.File("settings.json"), d);
  EXPECT_EQ(missing.settings, d);
  EXPECT_FALSE(missing.damaged);
  std::filesystem::create_directory(dir.File("settings.json"));
  EXPECT_TRUE(LoadSettings(dir.File("settings.json"), d).damaged);
}

class SettingsAppTest : public ::testing::Test {
 protected:
  void SetUp() override { ui::SetupRot(ui::PaperPro, 0); }

  Config config(bool webImages = true) {
    Config cfg = testConfig(dir.Path());
    cfg.WebImages = webImages;
    cfg.Accounts.push_back(imap::Account{.Name = "Home", .Host = "imap.example.com", .User = "me@example.com"});
    return cfg;
  }

  // A fetcher of an empty mailbox that counts how often a check asked it.
  static Fetcher countingFetch(std::atomic<int>& fetches) {
    return [&fetches](const base::Context&, const imap::Account&, const std::string&, int,
                      const imap::Want&, const imap::Arrived&) {
      fetches++;
      imap::Result r;
      r.Validity = 1;
      return std::pair{r, base::Ok()};
    };
  }

  void tap(App& a, const ui::Rect& r) {
    ASSERT_FALSE(r.Empty());
    a.Tap(base::Context::Background(), (r.X0 + r.X1) / 2, (r.Y0 + r.Y1) / 2);
  }

  testkit::TempDir dir;
};

TEST_F(SettingsAppTest, ChangesMadeOnTheScreenSurviveARestart) {
  fakeDisplay d;
  {
    auto a = New(&d, config());
    a->Start(base::Context::Background());
    tap(*a, a->lay.Settings);
    ASSERT_EQ(a->mode(), Mode::Settings);
    tap(*a, a->setLay.Sizes[3]);
    tap(*a, a->setLay.WebOff);
    tap(*a, a->setLay.DeepMore);
    tap(*a, a->setLay.CheckMore);
    tap(*a, a->setLay.Back);
    EXPECT_EQ(a->mode(), Mode::Inbox);
  }
  auto a = New(&d, config());
  Settings want{.TextSize = 4, .WebImages = false, .DeepEvery = 8, .CheckEvery = 5};
  EXPECT_EQ(a->prefs, want);
  EXPECT_EQ(a->r.TextSize, 4);
  EXPECT_FALSE(a->webImages);
  a->Start(base::Context::Background());
  EXPECT_EQ(a->status, "");  // a good file is not mentioned
}

TEST_F(SettingsAppTest, WebPicturesStartFromTheOptionUntilTheFileSaysOtherwise) {
  for (bool option : {false, true}) {
    SCOPED_TRACE(option);
    std::filesystem::remove(dir.File("settings.json"));
    EXPECT_EQ(New(nullptr, config(option))->webImages, option);
    writeFile(dir.File("settings.json"), option ? "{\"webImages\": false}" : "{\"webImages\": true}");
    EXPECT_EQ(New(nullptr, config(option))->webImages, !option);
  }
}

TEST_F(SettingsAppTest, ADamagedFileIsSaidOnceThroughTheStartUpCheck) {
  writeFile(dir.File("settings.json"), "{\"textSize\": ");
  std::atomic<int> fetches = 0;
  Config cfg = config();
  cfg.Fetch = countingFetch(fetches);
  auto a = New(nullptr, cfg);
  EXPECT_EQ(a->prefs, Settings{});
  a->Start(base::Context::Background());  // the cache is empty, so a check starts at once
  a->waitTasks();
  ASSERT_EQ(fetches, 1);
  EXPECT_NE(a->status.find(kSettingsDamaged), std::string::npos) << a->status;
  a->Refresh(base::Context::Background());
  a->waitTasks();
  EXPECT_EQ(a->status.find(kSettingsDamaged), std::string::npos) << a->status;
}

TEST_F(SettingsAppTest, DeepRefreshFollowsTheSetting) {
  fakeDisplay d;
  auto a = New(&d, config());
  absl::MutexLock g(&a->mu);
  a->applySettings(Settings{.DeepEvery = 3});
  for (int i = 0; i < 6; i++) a->turned();
  EXPECT_EQ(d.deep, 2);
}

TEST_F(SettingsAppTest, TextSizeLaysTheOpenMessageOutAgainAtTheSameRelativePage) {
  auto a = New(nullptr, config());
  box& b = a->st.Boxes[boxKey("me@example.com", "")];
  Msg m;
  m.UID = 7;
  m.Subject = "A long letter";
  m.HasBody = true;
  for (int i = 0; i < 120; i++) {
    std::string text = "Paragraph ";  // built in steps: GCC 12 at -O3 warns wrongly on "x" + string
    text += std::to_string(i);
    text += " of a long letter, with words enough to wrap over a few lines of the column at every text size.";
    m.Blocks.push_back({.Text = std::move(text)});
  }
  b.Msgs.push_back(m);
  absl::MutexLock g(&a->mu);
  a->open(0);
  ASSERT_TRUE(a->doc);
  const int normal = a->doc->Pages();
  ASSERT_GE(normal, 6);
  a->docPage = normal / 2;

  struct step {
    int size;
    bool more;  // more pages than at size 2
  };
  for (step s : {step{4, true}, step{1, false}, step{3, true}}) {
    SCOPED_TRACE(s.size);
    const int before = a->doc->Pages(), at = a->docPage;
    Settings next = a->prefs;
    next.TextSize = s.size;
    a->applySettings(next);
    ASSERT_TRUE(a->doc);
    EXPECT_EQ(a->doc->Pages() > normal, s.more);
    // The page shown holds the place where the reader's page began.
    const double place = static_cast<double>(at) / before;
    const int pages = a->doc->Pages();
    EXPECT_LE(static_cast<double>(a->docPage) / pages, place + 1e-9);
    EXPECT_GT(static_cast<double>(a->docPage + 1) / pages, place);
    EXPECT_EQ(a->r.TextSize, s.size);
  }
  // A rotation lays it out at the chosen size too.
  const int pages = a->doc->Pages();
  a->doc = a->mkDoc();
  EXPECT_EQ(a->doc->Pages(), pages);
}

TEST_F(SettingsAppTest, PeriodicCheckRunsAndWaitsForTheUser) {
  writeFile(dir.File("settings.json"), "{\"checkEveryMinutes\": 1}");
  std::atomic<int> fetches = 0;
  Config cfg = config();
  cfg.CheckMinute = absl::Milliseconds(30);
  cfg.Fetch = countingFetch(fetches);
  auto a = New(nullptr, cfg);
  a->Start(base::Context::Background());
  auto waitFor = [&](int n) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (fetches < n && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return fetches >= n;
  };
  ASSERT_TRUE(waitFor(3)) << fetches;  // the start-up check, then periodic ones

  // While a reply is typed no check starts; leaving the keyboard lets the next one run.
  {
    absl::MutexLock g(&a->mu);
    a->setMode(Mode::Type);
  }
  a->waitTasks();
  const int typed = fetches;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(fetches, typed);
  {
    absl::MutexLock g(&a->mu);
    a->setMode(Mode::Inbox);
  }
  ASSERT_TRUE(waitFor(typed + 1));

  // Turned off, it stops.
  {
    absl::MutexLock g(&a->mu);
    a->applySettings(Settings{.CheckEvery = 0});
  }
  a->waitTasks();
  const int off = fetches;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(fetches, off);
  a->waitTasks();
}

}  // namespace
}  // namespace app
