// Selection and deletion through the inbox's taps, with a scripted Deleter: ticking, the two taps
// of DELETE, the status texts, the cache after a success and after a failure, and what a running
// deletion ignores.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "absl/time/clock.h"
#include "app/app.h"
#include "base/files.h"
#include "harness.h"
#include "imap/imap.h"
#include "testing/servers.h"
#include "ui/inbox.h"
#include "ui/ui.h"

namespace app {
namespace {

constexpr char kUser[] = "me@example.org";
constexpr uint32_t kValidity = 9;

base::Context bg() { return base::Context::Background(); }

// One call of the Deleter.
struct call {
  std::string mailbox;
  uint32_t validity;
  std::vector<uint32_t> uids;
  bool operator==(const call&) const = default;
};

class DeleteTest : public ::testing::Test {
 protected:
  void SetUp() override { ui::SetupRot(ui::PaperPro, 0); }
  void TearDown() override {
    release();
    if (a) a->waitTasks();
  }

  // An application with the account "Work" showing mailbox ("" the inbox), which holds n
  // messages with UIDs 100, 101, ... in that order. The Deleter records its calls and answers
  // with result, after gate opens when gated.
  void make(int n, base::Status result, const std::string& mailbox = "", bool gated = false) {
    Config cfg = testConfig(dir.Path());
    cfg.Accounts = {imap::Account{.Name = "Work", .Host = "127.0.0.1:9", .User = kUser}};
    std::shared_future<void> wait = gate.get_future().share();
    cfg.Delete = [this, result, gated, wait](const base::Context&, const imap::Account& acc,
                                            const std::string& box, uint32_t validity,
                                            const std::vector<uint32_t>& uids,
                                            const std::vector<uint32_t>& read) -> base::Status {
      EXPECT_EQ(acc.User, kUser);
      {
        std::lock_guard g(callsMu);
        calls.push_back({box, validity, uids});
        reads.push_back(read);
      }
      if (gated) wait.wait();
      return result;
    };
    a = New(nullptr, std::move(cfg));
    a->st.Updated = absl::Now();
    a->st.Labels[kUser] = {{"INBOX", "Inbox", imap::BoxKind::Inbox},
                           {"Archive", "Archive", imap::BoxKind::Folder},
                           {"Trash", "Trash", imap::BoxKind::System},
                           {"Junk/Old", "Deleted Items", imap::BoxKind::System},
                           {"Papierkorb", "trash", imap::BoxKind::Folder}};
    box& b = a->st.Boxes[boxKey(kUser, mailbox)];
    b.Validity = kValidity;
    for (int i = 0; i < n; i++) {
      Msg m;
      m.UID = 100 + i;
      m.Subject = "Message " + std::to_string(i);
      b.Msgs.push_back(m);
    }
    a->save();
    a->Flush();  // Start reads it back
    a->Start(bg());
    absl::MutexLock g(&a->mu);
    if (!mailbox.empty()) a->st.Current[kUser] = mailbox;  // Start shows every inbox first
    a->draw();
  }

  void release() {
    if (!released) gate.set_value();
    released = true;
  }

  void tap(const ui::Rect& r) {
    ASSERT_FALSE(r.Empty());
    a->Tap(bg(), (r.X0 + r.X1) / 2, (r.Y0 + r.Y1) / 2);
  }
  ui::InboxLayout layout() {
    absl::MutexLock g(&a->mu);
    return a->lay;
  }
  void tapRow(int i) { tap(layout().Rows.at(i)); }
  void tapDelete() { tap(layout().Delete); }
  void select() { tap(layout().Select); }
  ui::InboxView view() {
    absl::MutexLock g(&a->mu);
    return a->inboxView();
  }
  std::vector<uint32_t> cachedUIDs(const std::string& mailbox = "") {
    absl::MutexLock g(&a->mu);
    std::vector<uint32_t> out;
    for (const Msg& m : a->st.Boxes[boxKey(kUser, mailbox)].Msgs) out.push_back(m.UID);
    return out;
  }
  std::vector<call> recorded() {
    std::lock_guard g(callsMu);
    return calls;
  }

  testkit::TempDir dir;
  std::unique_ptr<App> a;
  std::promise<void> gate;
  bool released = false;
  std::mutex callsMu;
  std::vector<call> calls;
  std::vector<std::vector<uint32_t>> reads;  // the read UIDs of each call
};

// A message read only on the tablet is named for marking on its way to the Trash; one the server
// already has as read, and one never opened, are not.
TEST_F(DeleteTest, MessagesReadOnTheTabletGoAsRead) {
  make(3, base::Ok());
  {
    absl::MutexLock g(&a->mu);
    std::vector<Msg>& msgs = a->st.Boxes[boxKey(kUser, "")].Msgs;
    msgs[0].Unread = msgs[0].Opened = true;
    msgs[1].Unread = true;
    msgs[2].Opened = true;
  }
  select();
  for (int i : {0, 1, 2}) tapRow(i);
  tapDelete();
  tapDelete();
  a->waitTasks();
  std::lock_guard g(callsMu);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].uids, (std::vector<uint32_t>{100, 101, 102}));
  EXPECT_EQ(reads[0], std::vector<uint32_t>{100});
}

TEST_F(DeleteTest, TicksNeedTwoTapsAndEveryChangeAsksAgain) {
  make(5, base::Ok());
  ASSERT_TRUE(view().CanSelect);
  select();
  EXPECT_TRUE(view().Selecting);
  tapDelete();  // nothing ticked: the button does nothing
  EXPECT_FALSE(view().Confirm);

  tapRow(3);
  tapRow(1);
  ui::InboxView v = view();
  EXPECT_EQ(v.Ticked, 2);
  EXPECT_TRUE(v.Rows[1].Picked && v.Rows[3].Picked);
  EXPECT_FALSE(v.Rows[0].Picked || v.Rows[2].Picked || v.Rows[4].Picked);

  tapDelete();
  EXPECT_TRUE(view().Confirm);
  tapRow(0);  // another tick: the confirmation is gone
  EXPECT_FALSE(view().Confirm);
  tapRow(0);  // and unticking it again does not bring it back
  EXPECT_FALSE(view().Confirm);
  EXPECT_EQ(view().Ticked, 2);
  tapDelete();
  EXPECT_TRUE(recorded().empty());
  tapDelete();
  a->waitTasks();

  // The UIDs go in mailbox order, whatever order they were ticked in.
  EXPECT_EQ(recorded(), (std::vector<call>{{"", kValidity, {101, 103}}}));
  v = view();
  EXPECT_FALSE(v.Selecting);
  EXPECT_EQ(v.News, "2 messages moved to Trash");
  EXPECT_EQ(v.Status, "");  // red is for what went wrong
  EXPECT_EQ(cachedUIDs(), (std::vector<uint32_t>{100, 102, 104}));
  const saved disk = loadSaved(dir.Path() + "/mail.json");
  ASSERT_TRUE(disk.Boxes.contains(boxKey(kUser, "")));
  EXPECT_EQ(disk.Boxes.at(boxKey(kUser, "")).Msgs.size(), 3u);
}

TEST_F(DeleteTest, StatusSaysWhereTheMessagesWent) {
  struct Case {
    std::string mailbox;
    int ticks;
    std::string news;
  };
  const Case cases[] = {
      {"", 1, "1 message moved to Trash"},
      {"Trash", 3, "3 messages deleted for good"},
      {"Junk/Old", 2, "2 messages deleted for good"},  // labelled "Deleted Items"
      {"Archive", 3, "3 messages moved to Trash"},
      {"Papierkorb", 1, "1 message moved to Trash"},  // "trash": the labels are matched exactly
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mailbox);
    TearDown();
    gate = {};
    released = false;
    calls.clear();
    make(4, base::Ok(), c.mailbox);
    select();
    for (int i = 0; i < c.ticks; i++) tapRow(i);
    tapDelete();
    tapDelete();
    a->waitTasks();
    ASSERT_EQ(recorded().size(), 1u);
    EXPECT_EQ(recorded()[0].mailbox, c.mailbox);
    EXPECT_EQ(view().News, c.news);
    EXPECT_EQ(cachedUIDs(c.mailbox).size(), static_cast<size_t>(4 - c.ticks));
  }
}

TEST_F(DeleteTest, FailureKeepsTheTicksAndTheCache) {
  struct Case {
    base::Error err;
    std::string status;
  };
  const Case cases[] = {
      {imap::NoTrashError(), "Work: this account has no Trash folder"},
      {imap::MailboxChangedError(),
       "Work: the mailbox changed since it was last checked; tap REFRESH and try again"},
      {base::Error{"not signed in", base::ErrorKind::NotSignedIn},
       "Work: not signed in \u2014 run the sign-in on your computer (see README)"},
      {base::Error{"dial tcp 127.0.0.1:9: connection refused", base::ErrorKind::ConnectionRefused},
       "Work: no connection \u2014 check Wi-Fi"},
      {base::Error{"NO [CANNOT] Mailbox is locked by another process", base::ErrorKind::Refused},
       "Work: NO [CANNOT] Mailbox is locked by another process"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    TearDown();
    gate = {};
    released = false;
    make(5, std::unexpected(c.err));
    const std::string before = base::ReadFile(dir.Path() + "/mail.json", 1 << 20).value_or("?");
    select();
    tapRow(0);
    tapRow(2);
    tapDelete();
    tapDelete();
    a->waitTasks();
    ui::InboxView v = view();
    EXPECT_EQ(v.Status, c.status);
    EXPECT_EQ(v.News, "");
    EXPECT_TRUE(v.Selecting);
    EXPECT_EQ(v.Ticked, 2);
    EXPECT_TRUE(v.Rows[0].Picked && v.Rows[2].Picked);
    EXPECT_FALSE(v.Confirm || v.Busy);
    EXPECT_EQ(cachedUIDs().size(), 5u);
    EXPECT_EQ(base::ReadFile(dir.Path() + "/mail.json", 1 << 20).value_or("!"), before);
    tapDelete();  // trying again asks for the second tap again
    EXPECT_TRUE(view().Confirm);
  }
}

TEST_F(DeleteTest, SelectIsOfferedOnlyWithSomethingToDelete) {
  struct Case {
    const char* name;
    bool deleter, account;
    int messages;
    bool offered;
  };
  const Case cases[] = {
      {"all there", true, true, 3, true},
      {"no Deleter", false, true, 3, false},
      {"no account", true, false, 3, false},
      {"empty mailbox", true, true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    gate = {};
    released = false;
    make(c.messages, base::Ok());
    {
      absl::MutexLock g(&a->mu);
      if (!c.deleter) a->cfg.Delete = nullptr;
      if (!c.account) a->cfg.Accounts.clear();
      a->draw();
    }
    EXPECT_EQ(view().CanSelect, c.offered);
    EXPECT_EQ(!layout().Select.Empty(), c.offered);
  }
}

TEST_F(DeleteTest, WhileDeletingTheSelectionStaysAsItIs) {
  make(5, base::Ok(), "", /*gated=*/true);
  select();
  tapRow(0);
  tapRow(1);
  tapDelete();
  {
    absl::MutexLock g(&a->mu);
    a->status = "Work: no connection \u2014 check Wi-Fi";  // from an earlier attempt
    a->news = "1 message moved to Trash";
  }
  tapDelete();
  ui::InboxView v = view();
  EXPECT_TRUE(v.Busy);
  EXPECT_EQ(v.Status, "");
  EXPECT_EQ(v.News, "");

  const ui::InboxLayout l = layout();
  tap(l.Rows[2]);   // no new ticks
  tap(l.Cancel);    // no way out
  a->MultiTap();    // not even this way
  tap(l.Delete);    // and no second deletion
  v = view();
  EXPECT_TRUE(v.Selecting && v.Busy);
  EXPECT_EQ(v.Ticked, 2);
  EXPECT_FALSE(v.Rows[2].Picked);

  release();
  a->waitTasks();
  EXPECT_EQ(recorded().size(), 1u);
  EXPECT_FALSE(view().Selecting);
  EXPECT_EQ(cachedUIDs(), (std::vector<uint32_t>{102, 103, 104}));
}

// A mail check that finds the mailbox recreated replaces the cache while the deletion runs: the
// same UIDs now name other messages, which are still on the server.
TEST_F(DeleteTest, ARecreatedMailboxKeepsItsMessages) {
  make(3, base::Ok(), "", /*gated=*/true);
  select();
  tapRow(0);
  tapDelete();
  tapDelete();
  {
    absl::MutexLock g(&a->mu);
    a->st.Boxes[boxKey(kUser, "")].Validity = kValidity + 1;
  }
  release();
  a->waitTasks();
  EXPECT_EQ(view().News, "1 message moved to Trash");
  EXPECT_EQ(cachedUIDs(), (std::vector<uint32_t>{100, 101, 102}));
}

}  // namespace
}  // namespace app
