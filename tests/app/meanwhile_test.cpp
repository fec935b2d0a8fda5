// A mail check that stores its result while the user is busy with a message: new mail moves the
// rows, a recreated mailbox reuses the UIDs, and the user's own marks land meanwhile. Whatever
// the user started must stay with the message it was started on.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/app.h"
#include "harness.h"
#include "sent_reply.h"
#include "testing/servers.h"
#include "ui/ui.h"

namespace app {
namespace {

namespace fs = std::filesystem;

constexpr char kUser[] = "me@gmail.com";

imap::Fetched fetched(uint32_t uid, const std::string& from, const std::string& subject) {
  return {.UID = uid,
          .Header = "From: " + from + "\r\nSubject: " + subject + "\r\nMessage-ID: <" + std::to_string(uid) +
                    "@example.org>\r\n\r\n"};
}

// world: one account whose inbox holds Ann's letter (UID 10, validity 3), and a mail check held
// at its fetch until the test says what the server answers.
class world {
 public:
  world() {
    ui::SetupRot(ui::PaperPro, 0);
    Config cfg = testConfig(dir.Path());
    fs::create_directories(cfg.Library);
    cfg.Accounts = {imap::Account{.Name = "Home", .Host = "imap.gmail.com", .User = kUser}};
    cfg.Replies = {"Yes."};
    cfg.Deliver = recordSent(m_, out, [] { return base::Result<Sent>(Sent{}); });
    cfg.Delete = [this](const base::Context&, const imap::Account&, const std::string&, uint32_t validity,
                        const std::vector<uint32_t>& uids, const std::vector<uint32_t>&) {
      std::lock_guard l(m_);
      deletes.push_back({validity, uids});
      return base::Ok();
    };
    cfg.Fetch = [this](const base::Context&, const imap::Account&, const std::string&, int, const imap::Want&,
                       const imap::Arrived&) {
      std::unique_lock l(m_);
      fetching = true;
      cv_.notify_all();
      cv_.wait(l, [this] { return answered; });
      return std::pair{answer, base::Ok()};
    };
    a = New(nullptr, cfg);
    Msg ann;
    ann.UID = 10;
    ann.From = "Ann";
    ann.Addr = "ann@example.org";
    ann.Subject = "Lunch";
    ann.MsgID = "<10@example.org>";
    ann.HasBody = true;
    ann.Blocks = {{.Text = "Lunch at one?"}};
    box& b = a->st.Boxes[boxKey(kUser, "")];
    b.Validity = 3;
    b.Msgs = {ann};
    absl::MutexLock l(&a->mu);
    a->draw();
  }
  ~world() {
    answer_(imap::Result{});
    a->waitTasks();
  }

  // Starts a check and returns once it has taken its copy of the cache and is fetching.
  void startCheck() {
    a->Refresh(base::Context::Background());
    std::unique_lock l(m_);
    cv_.wait(l, [this] { return fetching; });
  }
  // Lets the check go on with what the server answers, and waits until everything has finished.
  void finishCheck(imap::Result r) {
    answer_(std::move(r));
    a->waitTasks();
  }
  // Lets the check go on without waiting for it: another task may be held meanwhile.
  void answerCheck(imap::Result r) { answer_(std::move(r)); }
  // New mail: Bob's letter arrived in front of Ann's.
  static imap::Result newMail() {
    return {.Validity = 3, .Msgs = {fetched(11, "Bob <bob@example.org>", "Invoice"),
                                    fetched(10, "Ann <ann@example.org>", "Lunch")}};
  }
  // The mailbox was recreated on the server: UID 10 is now another message.
  static imap::Result recreated() {
    return {.Validity = 4, .Msgs = {fetched(10, "Carol <carol@example.org>", "Signed contract \u2013 keep")}};
  }

  void tap(const ui::Rect& r) { a->Tap(base::Context::Background(), (r.X0 + r.X1) / 2, (r.Y0 + r.Y1) / 2); }
  void open() {
    absl::MutexLock l(&a->mu);
    a->open(0);
  }
  // REPLY, Quick reply, the first answer: the confirmation screen.
  void review() {
    tap(ui::Geom().REPLY);
    tap(a->menuLay.Rows.at(0));
    tap(a->menuLay.Rows.at(0));
    ASSERT_EQ(mode(), Mode::Confirm);
  }
  void exportEmail() {
    tap(ui::Geom().SAVE);
    ASSERT_EQ(mode(), Mode::Save);
    tap(a->menuLay.Rows.at(0));
  }
  Mode mode() {
    absl::MutexLock l(&a->mu);
    return a->mode();
  }
  // The cached message with this UID (a copy), or an empty one.
  Msg cached(uint32_t uid) {
    absl::MutexLock l(&a->mu);
    for (const Msg& m : a->st.Boxes[boxKey(kUser, "")].Msgs)
      if (m.UID == uid) return m;
    return {};
  }
  // Waits until pred holds under the application lock.
  void until(const std::function<bool()>& pred) {
    for (int i = 0; i < 10000; i++) {
      {
        absl::MutexLock l(&a->mu);
        if (pred()) return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    FAIL() << "never happened";
  }

  testkit::TempDir dir;
  std::unique_ptr<App> a;
  std::vector<sentReply> out;
  std::vector<std::pair<uint32_t, std::vector<uint32_t>>> deletes;

 private:
  void answer_(imap::Result r) {
    std::lock_guard l(m_);
    if (answered) return;
    answer = std::move(r);
    answered = true;
    cv_.notify_all();
  }
  std::mutex m_;
  std::condition_variable cv_;
  bool fetching = false, answered = false;
  imap::Result answer;
};

TEST(Meanwhile, ReplyGoesToTheMessageOpenedNotToTheOneNowAtItsRow) {
  world w;
  w.open();
  w.review();
  w.startCheck();
  w.finishCheck(world::newMail());
  w.tap(w.a->rp.cfLay.Send);
  w.a->waitTasks();
  ASSERT_EQ(w.out.size(), 1u);
  EXPECT_EQ(w.out[0].To, "ann@example.org");
  EXPECT_EQ(w.out[0].Subject, "Re: Lunch");
  EXPECT_EQ(w.out[0].InReplyTo, "<10@example.org>");
  EXPECT_NE(w.out[0].Body.find("Lunch at one?"), std::string::npos);
  EXPECT_FALSE(ui::zeroTime(w.cached(10).Replied));
  EXPECT_TRUE(ui::zeroTime(w.cached(11).Replied));
}

TEST(Meanwhile, SaveExportsAndMarksTheMessageOpened) {
  world w;
  w.open();
  w.startCheck();
  w.finishCheck(world::newMail());
  w.exportEmail();
  w.until([&] { return w.a->menuMsg["email"].starts_with("Saved"); });
  EXPECT_EQ(w.a->menuMsg["email"], "Saved to the \"Penwick\" folder as \"Lunch\".");
  EXPECT_TRUE(w.cached(10).Saved["email"]);
  EXPECT_FALSE(w.cached(11).Saved["email"]);
}

TEST(Meanwhile, AnExportEndingAfterTheMailboxWasRecreatedMarksNoOtherMessage) {
  world w;
  w.open();
  w.startCheck();
  {
    absl::MutexLock held(&w.a->libMu);  // the export waits to write into the library
    w.exportEmail();
    w.answerCheck(world::recreated());
    w.until([&] { return !w.a->loading; });
    EXPECT_EQ(w.mode(), Mode::Inbox);
  }
  w.a->waitTasks();
  // Ann's letter is saved as asked; Carol's, now under UID 10, carries no mark of it.
  EXPECT_TRUE(fs::exists(w.dir.File("library")) && !fs::is_empty(w.dir.File("library")));
  EXPECT_EQ(w.cached(10).Subject, "Signed contract \u2013 keep");
  EXPECT_FALSE(w.cached(10).Saved.contains("email"));
}

TEST(Meanwhile, AScreenWhoseMessageIsGoneSaysSoAndReturnsToTheInbox) {
  const std::pair<const char*, std::function<void(world&)>> screens[] = {
      {"message", [](world&) {}},
      {"save", [](world& w) { w.tap(ui::Geom().SAVE); }},
      {"reply choice", [](world& w) { w.tap(ui::Geom().REPLY); }},
      {"confirmation", [](world& w) { w.review(); }},
  };
  for (const auto& [name, enter] : screens) {
    world w;
    w.open();
    enter(w);
    ASSERT_NE(w.mode(), Mode::Inbox) << name;
    w.startCheck();
    w.finishCheck(world::recreated());
    EXPECT_EQ(w.mode(), Mode::Inbox) << name;
    EXPECT_EQ(w.a->news, "The message you had open is no longer in this mailbox.") << name;
    // Ann's opened mark does not pass to Carol's letter under the same UID.
    EXPECT_FALSE(w.cached(10).Opened) << name;
  }
}

TEST(Meanwhile, ARecreatedMailboxDropsTheTicksAndTheConfirmation) {
  world w;
  w.tap(w.a->lay.Select);
  w.tap(w.a->lay.Rows.at(0));  // Ann's letter
  w.tap(w.a->lay.Delete);
  ASSERT_TRUE(w.a->sel.confirm);
  w.startCheck();
  w.finishCheck(world::recreated());
  EXPECT_TRUE(w.a->sel.picked.empty());
  EXPECT_FALSE(w.a->sel.confirm);
  w.tap(w.a->lay.Delete);  // the confirming tap of before
  w.tap(w.a->lay.Delete);
  w.a->waitTasks();
  EXPECT_TRUE(w.deletes.empty());
  EXPECT_EQ(w.cached(10).Subject, "Signed contract \u2013 keep");
}

TEST(Meanwhile, NewMailKeepsTheTicksTheyStillNameTheSameMessages) {
  world w;
  w.tap(w.a->lay.Select);
  w.tap(w.a->lay.Rows.at(0));
  w.tap(w.a->lay.Delete);
  w.startCheck();
  w.finishCheck(world::newMail());
  EXPECT_TRUE(w.a->sel.confirm);
  w.tap(w.a->lay.Delete);
  w.a->waitTasks();
  ASSERT_EQ(w.deletes.size(), 1u);
  EXPECT_EQ(w.deletes[0], (std::pair<uint32_t, std::vector<uint32_t>>{3, {10}}));
  EXPECT_EQ(w.cached(10).UID, 0u);
  EXPECT_EQ(w.cached(11).Subject, "Invoice");
}

TEST(Meanwhile, MarksSetWhileACheckRunsSurviveIt) {
  struct Case {
    const char* name;
    std::function<void(world&)> act;
    std::function<bool(const Msg&)> marked;
  };
  const Case cases[] = {
      {"opened", [](world& w) { w.open(); }, [](const Msg& m) { return m.Opened; }},
      {"replied",
       [](world& w) {
         w.open();
         w.review();
         w.tap(w.a->rp.cfLay.Send);
         w.until([&] { return w.a->rp.sent; });
       },
       [](const Msg& m) { return !ui::zeroTime(m.Replied); }},
      {"saved",
       [](world& w) {
         w.open();
         w.exportEmail();
         w.until([&] { return w.a->menuMsg["email"].starts_with("Saved"); });
       },
       [](const Msg& m) { return m.Saved.contains("email"); }},
  };
  for (const Case& c : cases) {
    world w;
    w.startCheck();
    c.act(w);
    ASSERT_TRUE(c.marked(w.cached(10))) << c.name;
    w.finishCheck(world::newMail());
    EXPECT_TRUE(c.marked(w.cached(10))) << c.name;
    EXPECT_FALSE(c.marked(w.cached(11))) << c.name;
  }
}

}  // namespace
}  // namespace app
