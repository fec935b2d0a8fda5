// The mail check's own rules, with a fetcher that the test holds back: one check at a time, and
// an account removed while it is checked.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>

#include "app/app.h"
#include "base/files.h"
#include "harness.h"
#include "store/store.h"
#include "testing/servers.h"
#include "ui/ui.h"

namespace app {
namespace {

// gate holds every fetch until it is opened.
struct gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  int calls = 0;
  void wait() {
    std::unique_lock l(m);
    calls++;
    cv.notify_all();
    cv.wait(l, [&] { return open; });
  }
  void waitCalls(int n) {
    std::unique_lock l(m);
    cv.wait(l, [&] { return calls >= n; });
  }
  void release() {
    std::lock_guard l(m);
    open = true;
    cv.notify_all();
  }
};

// The configuration of one account "A" keeping its data in dir; the test adds its fetcher.
Config oneAccount(const testkit::TempDir& dir) {
  Config cfg = testConfig(dir.Path());
  cfg.Accounts = {{.Name = "A", .Host = "h", .User = "a@x.org"}};
  return cfg;
}

class HeldCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::SetupRot(ui::PaperPro, 0);
    Config cfg = oneAccount(dir);
    cfg.Accounts.push_back({.Name = "B", .Host = "h", .User = "b@x.org"});
    cfg.Fetch = [this](const base::Context&, const imap::Account&, const std::string&, int,
                       const imap::Want&, const imap::Arrived&) {
      g.wait();
      imap::Result r;
      r.Validity = 1;
      r.Msgs.push_back({.UID = 1, .Header = "From: x@y.org\r\nSubject: hi\r\n\r\n"});
      return std::pair{r, base::Ok()};
    };
    a = New(nullptr, cfg);
  }
  void TearDown() override {
    g.release();
    a->waitTasks();
  }
  testkit::TempDir dir;
  gate g;
  std::unique_ptr<App> a;
};

TEST_F(HeldCheck, RefreshWhileACheckRunsChangesNothing) {
  a->Refresh(base::Context::Background());
  g.waitCalls(2);
  a->Refresh(base::Context::Background());
  {
    absl::MutexLock l(&a->mu);
    EXPECT_TRUE(a->loading);
  }
  g.release();
  a->waitTasks();
  EXPECT_EQ(g.calls, 2);  // one fetch per account, from the first Refresh only
  EXPECT_FALSE(a->loading);
  EXPECT_EQ(a->st.Boxes.size(), 2u);
}

TEST_F(HeldCheck, TheRefreshButtonStartsACheck) {
  ui::Rect r;
  {
    absl::MutexLock l(&a->mu);
    a->draw();
    r = a->lay.Refresh;
  }
  a->Tap(base::Context::Background(), (r.X0 + r.X1) / 2, (r.Y0 + r.Y1) / 2);
  g.waitCalls(2);  // one fetch per account
  g.release();
  a->waitTasks();
  EXPECT_EQ(a->st.Boxes.size(), 2u);
}

TEST_F(HeldCheck, AnAccountRemovedWhileCheckedLeavesNoTrace) {
  a->Refresh(base::Context::Background());
  g.waitCalls(2);
  {
    absl::MutexLock l(&a->mu);
    a->cfg.Accounts.erase(a->cfg.Accounts.begin());
  }
  g.release();
  a->waitTasks();
  EXPECT_FALSE(a->st.Boxes.contains(boxKey("a@x.org", "")));
  EXPECT_TRUE(a->st.Boxes.contains(boxKey("b@x.org", "")));
  EXPECT_EQ(a->status, "");
}

// A fetcher may hand bodies over as they arrive or leave them in the result: either way each is
// parsed once, the box keeps the server's order, and a fetch that broke off keeps what came.
TEST(CheckBodies, HandedOverOrLeftInTheResultBothArrive) {
  ui::SetupRot(ui::PaperPro, 0);
  testkit::TempDir dir;
  auto message = [](const std::string& subject) {
    return "From: x@y.org\r\nSubject: " + subject + "\r\n\r\nText of " + subject + ".\r\n";
  };
  Config cfg = oneAccount(dir);
  int handed = 0;
  cfg.Fetch = [&](const base::Context&, const imap::Account&, const std::string&, int,
                  const imap::Want& want, const imap::Arrived& arrived) {
    imap::Result r;
    r.Validity = 3;
    for (uint32_t uid : {3u, 2u, 1u}) {
      std::string subject = "m";  // built in steps: GCC 12 at -O3 warns wrongly on "m" + string
      subject += std::to_string(uid);
      r.Msgs.push_back({.UID = uid, .Seen = uid == 1, .Header = "Subject: " + subject + "\r\n"});
      if (want(uid)) r.Msgs.back().Raw = message(subject);
    }
    // The newest is handed over (and taken); the second stays in the result; the third's body
    // never came.
    arrived(r.Validity, r.Msgs[0]);
    handed += r.Msgs[0].Raw.empty();
    r.Msgs[2].Raw.clear();
    return std::pair{r, base::Status(base::Fail("connection lost"))};
  };
  auto a = New(nullptr, cfg);
  a->Refresh(base::Context::Background());
  a->waitTasks();

  EXPECT_EQ(handed, 1);
  EXPECT_EQ(a->status, "A: connection lost");
  const box& b = a->st.Boxes[boxKey("a@x.org", "")];
  EXPECT_EQ(b.Validity, 3u);
  ASSERT_EQ(b.Msgs.size(), 3u);
  for (size_t i = 0; i < 3; i++) {
    const Msg& m = b.Msgs[i];
    std::string subject = "m";
    subject += std::to_string(3 - i);
    EXPECT_EQ(m.UID, 3 - i);
    EXPECT_EQ(m.Subject, subject);
    EXPECT_EQ(m.Unread, i != 2);
    EXPECT_EQ(m.HasBody, i != 2) << subject;
    if (i != 2) {
      ASSERT_EQ(m.Blocks.size(), 1u);
      EXPECT_EQ(m.Blocks[0].Text, "Text of " + subject + ".");
    }
  }
}

// A check that finds the mailbox as cached leaves mail.json alone (rewriting a cache of
// megabytes would cost more than the check); one that finds a flag changed writes it.
TEST(CheckBodies, OnlyACheckThatChangedSomethingWritesTheCache) {
  ui::SetupRot(ui::PaperPro, 0);
  testkit::TempDir dir;
  Config cfg = oneAccount(dir);
  bool seen = false;
  cfg.Fetch = [&](const base::Context&, const imap::Account&, const std::string&, int,
                  const imap::Want& want, const imap::Arrived&) {
    imap::Result r;
    r.Validity = 3;
    r.Msgs.push_back({.UID = 7, .Seen = seen, .Header = "Subject: s\r\n"});
    if (want(7)) r.Msgs.back().Raw = "Subject: s\r\n\r\nText.\r\n";
    return std::pair{r, base::Ok()};
  };
  auto a = New(nullptr, cfg);
  const std::string cache = dir.File("mail.json");
  auto check = [&] {
    a->Refresh(base::Context::Background());
    a->waitTasks();
    ASSERT_EQ(a->status, "");
  };
  check();
  ASSERT_TRUE(std::filesystem::exists(cache));

  // What a program killed while writing left behind goes all the same.
  std::filesystem::remove(cache);
  std::filesystem::create_directories(dir.File("img"));
  for (const char* left : {"mail.json.tmp", "img/0a1b.jpg.tmp"})
    ASSERT_TRUE(base::WriteFileWhole(dir.File(left), "half", 0600));
  check();
  EXPECT_FALSE(std::filesystem::exists(cache)) << "nothing changed, yet the cache was written";
  EXPECT_FALSE(std::filesystem::exists(dir.File("mail.json.tmp")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("img/0a1b.jpg.tmp")));

  seen = true;
  check();
  ASSERT_TRUE(std::filesystem::exists(cache));
  auto text = base::ReadFile(cache, 1 << 20);
  ASSERT_TRUE(text);
  saved back = store::decodeSaved(*text);
  ASSERT_EQ(back.Boxes[boxKey("a@x.org", "")].Msgs.size(), 1u);
  EXPECT_FALSE(back.Boxes[boxKey("a@x.org", "")].Msgs[0].Unread);
}

// A message whose first line is no header field reads as all body: it is kept with its text and
// its body is never asked for again.
TEST(CheckBodies, AMessageWithoutAHeaderIsKeptAndNotFetchedAgain) {
  ui::SetupRot(ui::PaperPro, 0);
  testkit::TempDir dir;
  Config cfg = oneAccount(dir);
  int bodies = 0;
  cfg.Fetch = [&](const base::Context&, const imap::Account&, const std::string&, int,
                  const imap::Want& want, const imap::Arrived&) {
    imap::Result r;
    r.Validity = 3;
    r.Msgs.push_back({.UID = 7, .Header = "Your parcel is on its way.\r\n"});
    if (want(7)) {
      bodies++;
      r.Msgs.back().Raw = "Your parcel is on its way.\r\n\r\nTrack it online.\r\n";
    }
    return std::pair{r, base::Ok()};
  };
  auto a = New(nullptr, cfg);
  for (int check = 0; check < 2; check++) {
    a->Refresh(base::Context::Background());
    a->waitTasks();
  }
  EXPECT_EQ(bodies, 1);
  const box& b = a->st.Boxes[boxKey("a@x.org", "")];
  ASSERT_EQ(b.Msgs.size(), 1u);
  EXPECT_TRUE(b.Msgs[0].HasBody);
  ASSERT_EQ(b.Msgs[0].Blocks.size(), 2u);
  EXPECT_EQ(b.Msgs[0].Blocks[1].Text, "Track it online.");
}

}  // namespace
}  // namespace app
