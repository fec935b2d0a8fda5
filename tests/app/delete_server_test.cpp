// Deleting through the program's live functions against a real Dovecot: ticked messages move to
// the Trash with each set of commands the server may offer, messages in the Trash go for good, a
// recreated mailbox is refused, and a failing server leaves the cache as it was.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "app/live.h"
#include "base/files.h"
#include "harness.h"
#include "imap/dovecot.h"
#include "imap/dovecot_fixture.h"
#include "imap/imap.h"
#include "testing/servers.h"
#include "ui/ui.h"

namespace app {
namespace {

using imaptest::Message;
using imaptest::Put;
using Strings = std::vector<std::string>;

base::Context bg() { return base::Context::Background(); }

// The subject of a header text.
std::string subjectOf(const std::string& header) {
  const size_t at = header.find("Subject: ");
  if (at == std::string::npos) return "?";
  return header.substr(at + 9, header.find('\r', at) - at - 9);
}

class DeleteServerTest : public imaptest::DovecotTest {
 protected:
  static void SetUpTestSuite() {
    DovecotTest::SetUpTestSuite();
    // The program's root pool, built on first use, trusts the test CA through the variable
    // OpenSSL reads, as it would trust a system root.
    setenv("SSL_CERT_FILE", dv->CAFile().c_str(), 1);
  }
  void SetUp() override {
    DovecotTest::SetUp();
    ui::SetupRot(ui::PaperPro, 0);
  }
  void TearDown() override {
    if (a) a->waitTasks();
    DovecotTest::TearDown();
  }

  // A new user's account, whose tab is called Home.
  static imap::Account fresh(const char* ip = imaptest::kFullCaps) {
    imap::Account acc = DovecotTest::fresh(ip);
    acc.Name = "Home";
    return acc;
  }

  // The application as the program makes it, on one account, showing mailbox ("" the inbox)
  // once mail has been checked.
  void start(const imap::Account& acc, const std::string& mailbox = "") {
    Config cfg = testConfig(dir.Path());
    cfg.Accounts = {acc};
    cfg.Fetch = Live(dir.Path());
    cfg.Delete = LiveDelete(dir.Path());
    a = New(nullptr, std::move(cfg));
    a->Start(bg());
    a->waitTasks();
    {
      absl::MutexLock g(&a->mu);
      a->st.Current[acc.User] = mailbox;
    }
    a->Refresh(bg());
    a->waitTasks();
    ASSERT_EQ(status(), "");
  }

  // Ticks the rows and confirms DELETE.
  void deleteRows(const std::vector<int>& rows) {
    tap(layout().Select);
    for (int i : rows) tap(layout().Rows.at(i));
    tap(layout().Delete);
    tap(layout().Delete);
    a->waitTasks();
  }

  void tap(const ui::Rect& r) {
    ASSERT_FALSE(r.Empty());
    a->Tap(bg(), (r.X0 + r.X1) / 2, (r.Y0 + r.Y1) / 2);
  }
  ui::InboxLayout layout() {
    absl::MutexLock g(&a->mu);
    return a->lay;
  }
  std::string status() {
    absl::MutexLock g(&a->mu);
    return a->status;
  }
  std::string news() {
    absl::MutexLock g(&a->mu);
    return a->news;
  }
  // The subjects of the cached messages of the mailbox shown, newest first.
  Strings cached() {
    absl::MutexLock g(&a->mu);
    Strings out;
    if (const box* b = a->currentBox())
      for (const Msg& m : b->Msgs) out.push_back(m.Subject);
    return out;
  }
  // The subjects of a mailbox on the server, newest first.
  static Strings onServer(const imap::Account& acc, const std::string& mailbox) {
    auto [res, err] = imap::Fetch(bg(), acc, dv->Roots(), mailbox, 50, [](uint32_t) { return false; });
    EXPECT_TRUE(err) << err.error().text;
    Strings out;
    for (const imap::Fetched& f : res.Msgs) out.push_back(subjectOf(f.Header));
    return out;
  }

  // The subjects of the messages of a mailbox the server has as read, newest first.
  static Strings seenOnServer(const imap::Account& acc, const std::string& mailbox) {
    auto [res, err] = imap::Fetch(bg(), acc, dv->Roots(), mailbox, 50, [](uint32_t) { return false; });
    EXPECT_TRUE(err) << err.error().text;
    Strings out;
    for (const imap::Fetched& f : res.Msgs)
      if (f.Seen) out.push_back(subjectOf(f.Header));
    return out;
  }

  testkit::TempDir dir;
  std::unique_ptr<App> a;
};

TEST_F(DeleteServerTest, TickedMessagesMoveToTheTrash) {
  for (const char* ip : {imaptest::kFullCaps, imaptest::kUIDPlusOnly, imaptest::kNoMoveNoUIDPlus}) {
    SCOPED_TRACE(ip);
    const imap::Account acc = fresh(ip);
    ASSERT_TRUE(imaptest::Create(*dv, acc, {"Trash"}));
    ASSERT_TRUE(Put(*dv, acc, "INBOX",
                    {{Message("m1")}, {Message("m2"), "\\Seen"}, {Message("m3")}, {Message("m4")},
                     {Message("m5")}}));
    start(acc);
    ASSERT_EQ(cached(), (Strings{"m5", "m4", "m3", "m2", "m1"}));
    {
      absl::MutexLock g(&a->mu);
      a->currentBox()->Msgs[1].Opened = true;  // m4 was read on the tablet only
    }

    // Each keeps its read state in the Trash: m4 read here, m2 read elsewhere, m5 unread.
    deleteRows({0, 1, 3});
    EXPECT_EQ(news(), "3 messages moved to Trash");
    EXPECT_EQ(status(), "");
    EXPECT_EQ(cached(), (Strings{"m3", "m1"}));
    EXPECT_EQ(onServer(acc, "INBOX"), (Strings{"m3", "m1"}));
    EXPECT_EQ(onServer(acc, "Trash"), (Strings{"m5", "m4", "m2"}));
    EXPECT_EQ(seenOnServer(acc, "Trash"), (Strings{"m4", "m2"}));

    // The next check agrees with what the deletion left.
    a->Refresh(bg());
    a->waitTasks();
    EXPECT_EQ(status(), "");
    EXPECT_EQ(news(), "");
    EXPECT_EQ(cached(), (Strings{"m3", "m1"}));
    EXPECT_EQ(layout().Rows.size(), 2u);
  }
}

TEST_F(DeleteServerTest, MessagesInTheTrashGoForGood) {
  const imap::Account acc = fresh();
  ASSERT_TRUE(Put(*dv, acc, "Trash", {{Message("t1")}, {Message("t2")}, {Message("t3")}}));
  start(acc, "Trash");
  ASSERT_EQ(cached().size(), 3u);
  deleteRows({0, 1, 2});
  EXPECT_EQ(news(), "3 messages deleted for good");
  EXPECT_TRUE(cached().empty());
  EXPECT_TRUE(onServer(acc, "Trash").empty());
}

TEST_F(DeleteServerTest, ARecreatedMailboxIsRefused) {
  const imap::Account acc = fresh();
  ASSERT_TRUE(imaptest::Create(*dv, acc, {"Trash"}));
  ASSERT_TRUE(Put(*dv, acc, "Work", {{Message("old1")}, {Message("old2")}}));
  start(acc, "Work");
  // Recreated: the same UIDs now name other messages.
  {
    imap::dialed c = *imap::dial(bg(), acc, dv->Roots());
    ASSERT_TRUE(c.conn->cmd("DELETE \"Work\"").err);
    c.close();
  }
  ASSERT_TRUE(Put(*dv, acc, "Work", {{Message("new1")}, {Message("new2")}}));

  deleteRows({1});
  EXPECT_EQ(status(), "Home: the mailbox changed since it was last checked; tap REFRESH and try again");
  EXPECT_EQ(cached(), (Strings{"old2", "old1"}));
  absl::MutexLock g(&a->mu);
  EXPECT_TRUE(a->sel.on);
  EXPECT_EQ(a->sel.picked.size(), 1u);
  EXPECT_EQ(onServer(acc, "Work"), (Strings{"new2", "new1"}));
  EXPECT_TRUE(onServer(acc, "Trash").empty());
}

TEST_F(DeleteServerTest, AFailingServerLeavesTheCacheAsItWas) {
  struct Case {
    const char* name;
    bool trash;                                  // whether the account has a Trash folder
    void (*spoil)(imap::Account&);               // what goes wrong after the check
    std::string status;
  };
  const Case cases[] = {
      {"wrong password", true, [](imap::Account& x) { x.Pass = "wrong"; },
       "Home: sign-in refused \u2014 check the app password or sign in again"},
      {"server gone", true,
       [](imap::Account& x) { x.Host = "127.0.0.1:" + std::to_string(testkit::FreePort()); },
       "Home: no connection \u2014 check Wi-Fi"},
      {"no Trash folder", false, [](imap::Account&) {}, "Home: this account has no Trash folder"},
      {"Microsoft account not signed in", true, [](imap::Account& x) { x.ClientID = "client"; },
       "Home: not signed in \u2014 run the sign-in on your computer (see README)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const imap::Account acc = fresh();
    if (c.trash) {
      ASSERT_TRUE(imaptest::Create(*dv, acc, {"Trash"}));
    }
    ASSERT_TRUE(Put(*dv, acc, "INBOX", {{Message("m1")}, {Message("m2")}}));
    start(acc);
    const std::string before = base::ReadFile(dir.Path() + "/mail.json", 1 << 20).value_or("?");
    {
      absl::MutexLock g(&a->mu);
      c.spoil(a->cfg.Accounts[0]);
    }
    deleteRows({0});
    EXPECT_EQ(status(), c.status);
    EXPECT_EQ(cached(), (Strings{"m2", "m1"}));
    EXPECT_EQ(base::ReadFile(dir.Path() + "/mail.json", 1 << 20).value_or("!"), before);
    EXPECT_EQ(onServer(acc, "INBOX"), (Strings{"m2", "m1"}));
    a->waitTasks();
  }
}

}  // namespace
}  // namespace app
