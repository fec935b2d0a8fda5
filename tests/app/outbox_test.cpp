// The outbox as the user meets it: a reply that cannot leave waits, survives a restart, says so
// in the inbox and on its message, and goes out once when the server is back; a refusal keeps
// the reply with the server's words; two passes at once send a reply once.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/app.h"
#include "harness.h"
#include "sent_reply.h"
#include "testing/servers.h"
#include "ui/doc.h"
#include "ui/ui.h"

namespace app {
namespace {

constexpr char kUser[] = "me@gmail.com";

// A server the test opens and closes: while down, every delivery fails before the message left.
struct server {
  std::mutex mu;
  bool down = false;
  std::string refusal;  // when set, every delivery is refused for good with these words
  std::vector<sentReply> got;
  std::atomic<int> busy{0}, most{0};

  Deliverer deliver() {
    return [this](const base::Context&, const imap::Account&, const mailout::Outgoing& o,
                  bool* handedOver) -> base::Result<Sent> {
      int now = ++busy;
      most = std::max(most.load(), now);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      --busy;
      std::lock_guard l(mu);
      if (down) return base::Fail("dial tcp: connect: network is unreachable");
      if (!refusal.empty()) return base::Fail(refusal, base::ErrorKind::Refused);
      if (handedOver) *handedOver = true;
      got.push_back(readSent(o));
      return Sent{.Copied = true};
    };
  }
};

class Outbox : public ::testing::Test {
 protected:
  void SetUp() override { ui::SetupRot(ui::PaperPro, 0); }
  void TearDown() override {
    if (a) a->waitTasks();
  }
  // Starts the application on the data folder, as the program does, with one cached letter.
  void start() {
    if (a) a->waitTasks();
    Config cfg = testConfig(dir.Path());
    cfg.Accounts = {imap::Account{.Name = "Home", .Host = "imap.gmail.com", .User = kUser}};
    cfg.Replies = {"Yes."};
    cfg.Clock = [this] { return clock; };
    cfg.Deliver = srv.deliver();
    cfg.Retry = retry;
    // The mail server is out of reach throughout: what is cached stays as it is.
    cfg.Fetch = offlineFetch();
    a = New(&d, cfg);
    if (!std::filesystem::exists(dir.File("mail.json"))) {
      Msg m{.UID = 7, .From = "Ann", .Addr = "ann@example.org", .Subject = "Lunch"};
      m.MsgID = "<m1@example.org>";
      m.HasBody = true;
      m.Blocks = {{.Text = "Lunch at one?"}};
      box& b = a->st.Boxes[boxKey(kUser, "")];
      b.Validity = 3;
      b.Msgs = {m};
      a->st.Updated = clock;
      absl::MutexLock l(&a->mu);
      a->save();
    }
    a->Flush();  // Start reads it back
    a->Start(base::Context::Background());
    a->waitTasks();
  }
  void tap(const ui::Rect& r) { a->Tap(base::Context::Background(), (r.X0 + r.X1) / 2, (r.Y0 + r.Y1) / 2); }
  // Opens the letter and sends the first ready-made answer.
  void reply() {
    {
      absl::MutexLock l(&a->mu);
      a->open(0);
    }
    tap(ui::Geom().REPLY);
    tap(a->menuLay.Rows[0]);  // ready-made answers
    tap(a->menuLay.Rows[0]);  // "Yes."
    ASSERT_EQ(a->mode(), Mode::Confirm);
    tap(a->rp.cfLay.Send);
    a->waitTasks();
  }
  // The words of the opened letter's pages, lines joined by spaces: its closing note among them.
  std::string note() {
    absl::MutexLock l(&a->mu);
    a->open(0);
    std::string all;
    for (const auto& page : a->doc->pages)
      for (const ui::line& l : page) all += l.text + " ";
    return all;
  }
  size_t kept() {
    auto l = mailout::Outbox(dir.File("outbox")).List();
    return l ? l->size() : 0;
  }

  testkit::TempDir dir;
  fakeDisplay d;
  server srv;
  std::vector<absl::Duration> retry;  // empty: the program's pauses, minutes long
  absl::Time clock = absl::FromCivil(absl::CivilMinute(2026, 12, 16, 9, 40), absl::UTCTimeZone());
  std::unique_ptr<App> a;
};

TEST_F(Outbox, AReplyMadeOfflineWaitsSurvivesARestartAndLeavesOnceWhenTheServerIsBack) {
  srv.down = true;
  start();
  reply();
  {
    absl::MutexLock l(&a->mu);
    EXPECT_TRUE(a->rp.sent && a->rp.queued) << a->rp.err;
    EXPECT_TRUE(ui::zeroTime(a->currentBox()->Msgs[0].Replied));
    EXPECT_EQ(a->inboxView().News, "1 reply waiting to be sent");
  }
  EXPECT_EQ(kept(), 1u);
  EXPECT_NE(note().find("Your reply of Dec 16 at 9:40 AM is in the outbox; it will be sent when the tablet "
                        "is online."),
            std::string::npos);

  // Still down at the next check: it stays, and is tried once more.
  a->Refresh(base::Context::Background());
  a->waitTasks();
  EXPECT_EQ(kept(), 1u);

  // The program ends; the server comes back; the next start sends it, once.
  a->waitTasks();
  a.reset();
  srv.down = false;
  clock += absl::Hours(2);
  start();
  ASSERT_EQ(srv.got.size(), 1u);
  EXPECT_EQ(srv.got[0].To, "ann@example.org");
  EXPECT_EQ(srv.got[0].InReplyTo, "<m1@example.org>");
  EXPECT_NE(srv.got[0].Body.find("Yes."), std::string::npos);
  EXPECT_EQ(kept(), 0u);
  {
    absl::MutexLock l(&a->mu);
    EXPECT_EQ(a->inboxView().News.find("waiting"), std::string::npos);
  }
  EXPECT_NE(note().find("You replied from this tablet on Dec 16 at 9:40 AM; the reply waited in the outbox "
                        "and was sent on Dec 16 at 11:40 AM."),
            std::string::npos);
  a->Refresh(base::Context::Background());
  a->waitTasks();
  EXPECT_EQ(srv.got.size(), 1u);
}

TEST_F(Outbox, ARefusalKeepsTheReplyWithTheServersWords) {
  srv.down = true;
  start();
  reply();
  {
    absl::MutexLock l(&a->mu);
    a->back();
  }
  srv.down = false;
  srv.refusal = "550 5.7.1 relaying denied";
  a->Refresh(base::Context::Background());
  a->waitTasks();
  EXPECT_EQ(kept(), 1u);
  {
    absl::MutexLock l(&a->mu);
    EXPECT_NE(a->inboxView().Status.find("The reply to ann@example.org was refused: 550 5.7.1 relaying denied"),
              std::string::npos);
    EXPECT_TRUE(ui::zeroTime(a->currentBox()->Msgs[0].Replied));
  }
  EXPECT_NE(note().find("was refused by the server: 550 5.7.1 relaying denied"), std::string::npos);
  // Refused replies are not tried again by themselves.
  srv.refusal.clear();
  a->Refresh(base::Context::Background());
  a->waitTasks();
  EXPECT_TRUE(srv.got.empty());
  // Written again and sent, the new reply replaces the refused one.
  reply();
  EXPECT_EQ(srv.got.size(), 1u);
  EXPECT_EQ(kept(), 0u);
}

TEST_F(Outbox, ARefusedReplyIsSentAgainAsItWasOrDiscarded) {
  srv.refusal = "550 5.7.1 relaying denied";
  start();
  reply();
  ASSERT_EQ(kept(), 1u);
  const std::string bytes = *mailout::Outbox(dir.File("outbox")).Bytes(mailout::Outbox(dir.File("outbox")).List()->at(0));
  // The reply choices offer the refused reply beside new ones.
  auto choices = [&] {
    {
      absl::MutexLock l(&a->mu);
      a->open(0);
    }
    tap(ui::Geom().REPLY);
    absl::MutexLock l(&a->mu);
    return a->menuLay.Rows.size();
  };
  ASSERT_EQ(choices(), 5u);

  // SEND AGAIN: the same bytes, Date and Message-ID included, once the server takes them.
  srv.refusal.clear();
  tap(a->menuLay.Rows[3]);
  a->waitTasks();
  ASSERT_EQ(srv.got.size(), 1u);
  EXPECT_EQ(srv.got[0].Bytes, bytes);
  EXPECT_EQ(kept(), 0u);
  {
    absl::MutexLock l(&a->mu);
    EXPECT_FALSE(ui::zeroTime(a->currentBox()->Msgs[0].Replied));
  }
  EXPECT_EQ(choices(), 3u);

  // DISCARD asks once more; a tap elsewhere cancels; the second tap takes it out unsent.
  srv.refusal = "550 5.1.1 no such user";
  tap(a->menuLay.Back);
  reply();
  ASSERT_EQ(kept(), 1u);
  ASSERT_EQ(choices(), 5u);
  tap(a->menuLay.Rows[4]);
  EXPECT_TRUE(a->rp.discardAsk);
  a->Tap(base::Context::Background(), 5, ui::Geom().H - 5);
  EXPECT_FALSE(a->rp.discardAsk);
  tap(a->menuLay.Rows[4]);
  tap(a->menuLay.Rows[4]);
  EXPECT_EQ(kept(), 0u);
  EXPECT_EQ(a->mode(), Mode::Msg);
  EXPECT_EQ(note().find("refused"), std::string::npos);
  EXPECT_EQ(srv.got.size(), 1u);
}

TEST_F(Outbox, TwoPassesAtOnceSendAReplyOnce) {
  srv.down = true;
  start();
  reply();
  srv.down = false;
  {
    absl::MutexLock l(&a->mu);
    a->flushOutbox(base::Context::Background());
    a->flushOutbox(base::Context::Background());
  }
  a->Refresh(base::Context::Background());
  a->waitTasks();
  EXPECT_EQ(srv.got.size(), 1u);
  EXPECT_EQ(srv.most.load(), 1);
  EXPECT_EQ(kept(), 0u);
}

TEST_F(Outbox, WaitingRepliesAreTriedAgainByThemselvesUntilNoneWaits) {
  retry = {absl::Milliseconds(30), absl::Milliseconds(60)};
  srv.down = true;
  start();
  reply();  // waits, and so does every timed pass while the server is down
  // (reply() ends by waiting for the tasks, which stops the timer: sending again restarts it.)
  {
    absl::MutexLock l(&a->mu);
    a->flushOutbox(base::Context::Background());
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(kept(), 1u);
  {
    std::lock_guard l(srv.mu);
    srv.down = false;
  }
  // Back online: no check, no tap, yet it leaves, once, while checks run beside the timer.
  for (int i = 0; i < 200 && kept() > 0; i++) {
    if (i % 5 == 0) a->Refresh(base::Context::Background());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(kept(), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  {
    absl::MutexLock l(&a->mu);
    EXPECT_FALSE(a->retry.running);  // nothing waits: the timer ended
    EXPECT_EQ(a->inboxView().News.find("waiting"), std::string::npos);
  }
  a->waitTasks();
  std::lock_guard l(srv.mu);
  EXPECT_EQ(srv.got.size(), 1u);
  EXPECT_EQ(srv.most.load(), 1);
}

}  // namespace
}  // namespace app
