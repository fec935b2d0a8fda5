// Adding an account in the real program against the demo's Dovecot and SMTP servers, typed key by
// key on the on-screen keyboard: a wrong password is refused and nothing is kept; the right one is
// saved with the sending server typed (readable by its owner only) and the account's mail
// fetched; then it is checked and removed. An account added so replies through its own server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "e2e/demo.h"
#include "e2e/harness.h"
#include "e2e/keys.h"
#include "ui/accounts.h"
#include "ui/inbox.h"
#include "ui/reply.h"
#include "ui/ui.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

bool isRed(const Picture& p, int x, int y) {
  size_t i = (static_cast<size_t>(y) * p.w + x) * 3;
  return p.rgb[i] > 140 && p.rgb[i + 1] < 60 && p.rgb[i + 2] < 60;
}
bool anyRed(const Picture& p, ui::Rect r) {
  for (int y = r.Y0; y < r.Y1; y++)
    for (int x = r.X0; x < r.X1; x++)
      if (isRed(p, x, y)) return true;
  return false;
}
// Black ink, darker than the grey of a line that only explains.
bool anyBlack(const Picture& p, ui::Rect r) {
  for (int y = r.Y0; y < r.Y1; y++)
    for (int x = r.X0; x < r.X1; x++) {
      size_t i = (static_cast<size_t>(y) * p.w + x) * 3;
      if (p.rgb[i] < 30 && p.rgb[i + 1] < 30 && p.rgb[i + 2] < 30) return true;
    }
  return false;
}

class AddingAccounts : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::SetupRot(ui::PaperPro, 0);
    r = ui::NewRenderer();
  }

  void tap(const ui::Rect& k) { Tap(rig, k); }
  void type(const std::string& text, int kind) { Type(rig, r, text, kind); }
  void clearField(int kind) {
    for (const ui::Key& k : r.keysFor(0, kind))
      if (k.Act == ui::KeyAct::Clear) tap(k);
  }
  ui::Rect action(const std::string& label) {
    return r.Field({.Title = "Add an account", .Action = label, .Kind = 2}).second.Action;
  }
  std::string accountsFile() { return readAll(rig.dir + "/accounts.txt"); }
  std::string submitAddress() const { return "127.0.0.1:" + std::to_string(demo.submit); }

  // Starts the program on the demo and types the spare address, the demo's IMAP server and its
  // STARTTLS sending server into the add-account steps, up to the password.
  void startAdding() {
    setenv("SSL_CERT_FILE", demo.ca.c_str(), 1);
    ASSERT_TRUE(rig.startSimulator());
    rig.startProgram();
    ASSERT_EQ(rig.cmd("wait-connect"), "ok");
    rig.settle();
    // The inbox's accounts button, then "+ ADD AN ACCOUNT" below the two demo accounts.
    ui::InboxView inbox{.Accounts = {"Home", "Work"}};
    tap(r.Inbox(inbox).second.Accounts);
    std::vector<ui::AccountRow> two(2);
    tap(r.Accounts(two, true, "").second.Add);
    type(demo.spare, 1);
    tap(action("NEXT >"));
    clearField(2);  // the server step comes filled with imap. and the domain
    type("127.0.0.1:" + std::to_string(demo.port), 2);
    tap(action("NEXT >"));
    clearField(2);  // and the sending one with smtp. and the domain
    type(submitAddress(), 2);
    tap(action("NEXT >"));
  }
  // Waits until accounts.txt holds the spare account; whether it does.
  bool saved() {
    for (int i = 0; i < 300 && accountsFile().find(demo.spare) == std::string::npos; i++)
      std::this_thread::sleep_for(100ms);
    return accountsFile().find(demo.spare) != std::string::npos;
  }

  ui::Renderer r;
  Rig rig;
  DemoServers demo{rig};
};

TEST_F(AddingAccounts, TypeTestAndRemove) {
  ASSERT_NE(demo.port, 0) << "the demo servers did not start";
  const std::string before = accountsFile();
  ASSERT_NE(before.find("mira@penwick.example"), std::string::npos);
  startAdding();

  // A wrong password: the red error under the field, and nothing saved.
  type("wrong", 2);
  tap(action("ADD"));
  // The red bar at the left of the error (the step label is red too, so only the bar counts).
  const ui::Rect errorBand{ui::Geom().M - 24, 512, ui::Geom().M - 12, 530};
  ASSERT_TRUE(rig.until([&](const Picture& p) { return anyRed(p, errorBand); })) << rig.stderrText();
  EXPECT_EQ(accountsFile(), before);

  clearField(2);
  type(demo.password, 2);
  tap(action("ADD"));
  // Saved, readable by its owner only, with the mail of the new account fetched.
  ASSERT_TRUE(saved()) << rig.stderrText();
  ASSERT_NE(accountsFile().find("Penwick | 127.0.0.1:" + std::to_string(demo.port) + " | " + demo.spare + " | " +
                                demo.password + " | " + submitAddress() + "\n"),
            std::string::npos)
      << accountsFile();
  struct stat st{};
  ASSERT_EQ(stat((rig.dir + "/accounts.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  for (int i = 0; i < 300 && readAll(rig.dir + "/mail.json").find("Welcome, new account") == std::string::npos; i++)
    std::this_thread::sleep_for(100ms);
  EXPECT_NE(readAll(rig.dir + "/mail.json").find("Welcome, new account"), std::string::npos);
  rig.settle();

  // The list shows the third account; a tap on it checks that it signs in (a result line in the
  // normal ink: red is kept for a problem).
  std::vector<ui::AccountRow> three(3);
  const ui::AccountsLayout lay = r.Accounts(three, true, "").second;
  tap(lay.Rows[2]);
  const ui::Rect sub{ui::Geom().M + 34, lay.Rows[2].Y0 + 130, lay.Rows[2].X1, lay.Rows[2].Y0 + 168};
  const std::optional<Picture> worked = rig.until([&](const Picture& p) { return anyBlack(p, sub); });
  ASSERT_TRUE(worked);
  EXPECT_FALSE(anyRed(*worked, sub));

  // REMOVE asks first; SURE? takes it off the tablet and out of the file.
  tap(lay.Remove[2]);
  EXPECT_NE(accountsFile().find(demo.spare), std::string::npos);
  tap(lay.Remove[2]);
  for (int i = 0; i < 50 && accountsFile().find(demo.spare) != std::string::npos; i++) std::this_thread::sleep_for(100ms);
  EXPECT_EQ(accountsFile().find(demo.spare), std::string::npos);
  EXPECT_NE(accountsFile().find("mira@penwick.example"), std::string::npos);
  EXPECT_EQ(readAll(rig.dir + "/mail.json").find("Welcome, new account"), std::string::npos);
}

TEST_F(AddingAccounts, AnUnknownProviderRepliesThroughTheSendingServerTyped) {
  ASSERT_NE(demo.port, 0) << "the demo servers did not start";
  startAdding();
  type(demo.password, 2);
  tap(action("ADD"));
  ASSERT_TRUE(saved()) << rig.stderrText();
  for (int i = 0; i < 300 && readAll(rig.dir + "/mail.json").find("Welcome, new account") == std::string::npos; i++)
    std::this_thread::sleep_for(100ms);
  rig.settle();

  // From the list back to the inbox, on the new account's tab; its one message, then a
  // ready-made answer sent.
  std::vector<ui::AccountRow> three(3);
  tap(r.Accounts(three, true, "").second.Back);
  rig.settle();
  tap(ui::Rect{700, 440, 701, 441});
  rig.settle();
  tap(ui::Geom().REPLY);
  const auto menuRow = [&](int i) { return r.Menu("", std::vector<ui::MenuRow>(3), "").second.Rows[i]; };
  tap(menuRow(0));  // Quick reply
  tap(menuRow(0));  // the first ready-made answer
  tap(r.Confirm({.To = "x", .Subject = "x", .Body = "x"}).second.Send);

  // The demo's STARTTLS server got it from the new address, as a reply to the welcome message.
  const std::string mark = "=== reply received from " + demo.spare;
  demo.waitReceived(mark);
  const std::string out = demo.received();
  ASSERT_NE(out.find(mark), std::string::npos) << out << rig.stderrText();
  EXPECT_NE(out.find("Subject: Re: Welcome, new account", out.find(mark)), std::string::npos) << out;
}

}  // namespace
}  // namespace e2e
