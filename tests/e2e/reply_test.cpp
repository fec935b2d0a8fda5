// Replying in the real program against a real Dovecot and a real SMTP server: a ready-made
// answer, a typed one and a handwritten one each reach the SMTP server as a reply to the message
// opened, and the message is then marked as answered in the program's cache.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness.h"
#include "imap/dovecot.h"
#include "mailmsg/encword.h"
#include "testing/servers.h"
#include "testing/smtp.h"
#include "ui/inbox.h"
#include "ui/recipients.h"
#include "ui/reply.h"
#include "ui/ui.h"

namespace e2e {
namespace {

// The upright Paper Pro's inbox rows.
constexpr int kRowTop = 380, kRowH = 201;
constexpr const char* kUser = "user7@example.org";
constexpr const char* kCanned = "Thanks, that works for me.";

int rowY(int i) { return kRowTop + i * kRowH; }
bool rowDrawn(const Picture& p, int row) {
  for (int y = rowY(row) + 20; y < rowY(row) + kRowH - 20; y += 2)
    for (int x = 220; x < 1520; x += 2)
      if (p.at(x, y) < 100) return true;
  return false;
}

// The value of a header line of a message as received; "?" when it has none.
std::string headerOf(const std::string& data, const std::string& name) {
  const std::string key = "\r\n" + name + ": ";
  const size_t at = ("\r\n" + data).find(key);
  if (at == std::string::npos) return "?";
  const size_t from = at + key.size() - 2;
  return data.substr(from, data.find("\r\n", from) - from);
}

std::string unbase64(const std::string& s) {
  static const std::string abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : s) {
    const size_t v = abc.find(c);
    if (v == std::string::npos) continue;  // line breaks and padding
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xff));
    }
  }
  return out;
}

// The picture's width and height from the PNG's header; zeros when it is not a PNG.
std::pair<int, int> pngSize(const std::string& png) {
  if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
  auto be = [&](size_t i) {
    return (uint8_t(png[i]) << 24) | (uint8_t(png[i + 1]) << 16) | (uint8_t(png[i + 2]) << 8) | uint8_t(png[i + 3]);
  };
  return {be(16), be(20)};
}

class Replying : public ::testing::Test {
 protected:
  // One Dovecot and one SMTP server for all the cases; each case replies to another message.
  static void SetUpTestSuite() {
    dv = new imaptest::Dovecot();
    smtp = new testkit::SMTPServer(kUser, imaptest::kPassword);
    if (!dv->Failure().empty() || !smtp->Failure().empty()) return;
    const imap::Account acc = dv->Account("user7");
    auto put = imaptest::Put(*dv, acc, "INBOX",
                             {{imaptest::Message("r1")}, {imaptest::Message("r2")}, {imaptest::Message("r3")}});
    seeded = put.has_value();
    if (!put) seedError = put.error().text;
    // The program must trust both servers' test CAs, as it would a system root. The file is this
    // process's own: cases run side by side, each with its own servers and CAs.
    cas = new testkit::TempDir();
    std::ofstream(cas->File("cas.pem")) << readAll(dv->CAFile()) << readAll(smtp->CAFile());
  }
  static void TearDownTestSuite() {
    delete smtp;
    delete dv;
    delete cas;
  }

  void SetUp() override {
    ASSERT_EQ(dv->Failure(), "");
    ASSERT_EQ(smtp->Failure(), "") << smtp->Log();
    ASSERT_TRUE(seeded) << seedError;
    ui::SetupRot(ui::PaperPro, 0);
    r = ui::NewRenderer();
    const imap::Account acc = dv->Account("user7");
    std::ofstream(rig.dir + "/accounts.txt") << "Home | " << acc.Host << " | " << acc.User << " | " << acc.Pass << "\n";
    std::ofstream(rig.dir + "/replies.txt") << kCanned << "\n";
    setenv("SSL_CERT_FILE", cas->File("cas.pem").c_str(), 1);
    setenv("PENWICK_SMTP_SERVER", smtp->Address().c_str(), 1);
    sentBefore = smtp->Messages().size();
  }
  void TearDown() override { unsetenv("PENWICK_SMTP_SERVER"); }

  // Starts the program, waits for the first check to fill the inbox and opens the row's message
  // and its reply menu.
  void openReplyMenu(int row, const std::vector<std::string>& options = {}) {
    ASSERT_TRUE(rig.startSimulator());
    rig.startProgram(options);
    ASSERT_EQ(rig.cmd("wait-connect"), "ok");
    ASSERT_TRUE(rig.until([](const Picture& p) { return rowDrawn(p, 2) && !rowDrawn(p, 3); }))
        << rig.report() << dv->Log();
    rig.settle();
    tap(ui::Rect{700, rowY(row) + 60, 701, rowY(row) + 61});
    rig.settle();
    tap(ui::Geom().REPLY);
  }
  // A menu row of the reply screens: they are laid out from the top, one under another.
  ui::Rect menuRow(int i) { return r.Menu("", std::vector<ui::MenuRow>(3), "").second.Rows[i]; }
  void tap(const ui::Rect& k) {
    ASSERT_FALSE(k.Empty());
    ASSERT_EQ(rig.cmd("tap " + std::to_string((k.X0 + k.X1) / 2) + " " + std::to_string((k.Y0 + k.Y1) / 2)), "ok");
    // Each tap is seen before the next is made.
    rig.cmd("wait-update 3000");
  }
  // Taps the key of the typed-reply keyboard with the label in the layer shown.
  void key(int layer, const std::string& label) {
    for (const ui::Key& k : r.keysFor(layer, ui::KindReply))
      if (k.Label == label) return tap(k);
    FAIL() << "no key " << label << " in layer " << layer;
  }
  // Holds the key down past the hold time: a letter typed at its touch-down turns into the
  // accent layer.
  void hold(int layer, const std::string& label) {
    for (const ui::Key& k : r.keysFor(layer, ui::KindReply)) {
      if (k.Label != label) continue;
      const std::string at = std::to_string((k.X0 + k.X1) / 2) + " " + std::to_string((k.Y0 + k.Y1) / 2);
      ASSERT_EQ(rig.cmd("down " + at), "ok");
      rig.cmd("wait-update 3000");
      std::this_thread::sleep_for(std::chrono::milliseconds(800));
      ASSERT_EQ(rig.cmd("up " + at), "ok");
      rig.cmd("wait-update 3000");
      return;
    }
    FAIL() << "no key " << label << " in layer " << layer;
  }
  void pen(const std::string& points) {
    ASSERT_EQ(rig.cmd("pen " + points), "ok");
    rig.settle();
  }
  // Sends from the confirmation screen and returns the message the SMTP server received.
  testkit::Received send() {
    tap(r.Confirm({.To = "x", .Subject = "x", .Body = "x"}).second.Send);
    EXPECT_TRUE(smtp->WaitForMessages(sentBefore + 1)) << rig.stderrText() << smtp->Log();
    auto got = smtp->Messages();
    if (got.size() != sentBefore + 1) return {};
    return got.back();
  }
  // Checks the reply's envelope and headers, then that the program marks the message answered
  // in its cache.
  void checkReplyTo(const testkit::Received& m, const std::string& subject) {
    EXPECT_EQ(m.from, kUser);
    EXPECT_EQ(m.to, std::vector<std::string>{"sender@example.org"});
    EXPECT_NE(headerOf(m.data, "From").find(kUser), std::string::npos);
    EXPECT_NE(headerOf(m.data, "To").find("sender@example.org"), std::string::npos);
    EXPECT_EQ(headerOf(m.data, "Subject"), "Re: " + subject);
    EXPECT_EQ(headerOf(m.data, "In-Reply-To"), "<" + subject + "@example.org>");
    // The mark is saved once the copy to Sent is done, which a loaded machine can take a while
    // over: the wait is bounded by time, not by a count of updates.
    bool replied = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!replied && std::chrono::steady_clock::now() < deadline) {
      const std::string cache = readAll(rig.dir + "/mail.json");
      const size_t at = cache.find("\"Subject\":\"" + subject + "\"");
      const size_t mark = cache.find("\"Replied\":\"20", at);
      replied = at != std::string::npos && mark != std::string::npos && mark < cache.find("\"Subject\":", at + 1);
      if (!replied) rig.cmd("wait-update 200");
    }
    EXPECT_TRUE(replied) << readAll(rig.dir + "/mail.json");
  }

  static imaptest::Dovecot* dv;
  static testkit::SMTPServer* smtp;
  static testkit::TempDir* cas;
  static bool seeded;
  static inline std::string seedError;
  ui::Renderer r;
  Rig rig;
  size_t sentBefore = 0;
};

imaptest::Dovecot* Replying::dv = nullptr;
testkit::SMTPServer* Replying::smtp = nullptr;
testkit::TempDir* Replying::cas = nullptr;
bool Replying::seeded = false;

TEST_F(Replying, ReadyMadeAnswer) {
  // The reply is dated in the zone the program is set to, not the machine's.
  openReplyMenu(0, {"-tz", "Asia/Kolkata"});  // r3, the newest
  tap(menuRow(0));                            // Quick reply
  tap(menuRow(0));                            // the only answer in replies.txt
  const testkit::Received m = send();
  EXPECT_NE(m.data.find(kCanned), std::string::npos) << m.data;
  EXPECT_TRUE(headerOf(m.data, "Date").ends_with(" +0530")) << headerOf(m.data, "Date");
  checkReplyTo(m, "r3");
}

TEST_F(Replying, TypedOnTheKeyboard) {
  openReplyMenu(1);  // r2
  tap(menuRow(1));   // Type a reply
  // An empty reply starts with a capital; the keyboard then falls back to lower case.
  key(ui::LayerUpper, "O");
  key(0, "k");
  key(0, "space");
  key(0, "SHIFT");
  key(1, "B");
  key(0, "y");
  key(0, "space");
  key(0, "123");
  key(2, "4");
  key(2, "2");
  key(2, "ABC");
  key(0, "x");
  key(0, "DEL");
  ui::Composed c = r.Compose("x", "x", "", 0);
  tap(c.Layout.Review);
  const testkit::Received m = send();
  EXPECT_NE(m.data.find("\r\n\r\nOk By 42\r\n"), std::string::npos) << m.data;
  checkReplyTo(m, "r2");
}

TEST_F(Replying, HandwrittenWithUndoAndClear) {
  openReplyMenu(2);  // r1
  tap(menuRow(2));   // Handwrite a reply
  rig.settle();
  const ui::SketchLayout lay = r.Sketch("x", "x").second;
  const ui::Rect area = ui::Geom().Writing;
  ASSERT_TRUE(area.In(300, 1500) && area.In(1300, 1500) && area.In(500, 850) && area.In(700, 1000));
  // A stroke taken back, two cleared away, then the two that are sent.
  pen("1200,1500 1250,1520 1300,1500");
  tap(lay.Undo);
  pen("300,1400 350,1420 400,1400");
  pen("300,1500 400,1500");
  tap(lay.Clear);
  pen("500,900 600,910 700,900");
  pen("600,850 600,1000");
  tap(lay.Review);
  const testkit::Received m = send();
  const size_t part = m.data.find("Content-Type: image/png");
  ASSERT_NE(part, std::string::npos) << m.data;
  const size_t from = m.data.find("\r\n\r\n", part) + 4;
  const auto [w, h] = pngSize(unbase64(m.data.substr(from, m.data.find("\r\n--", from) - from)));
  // The picture is cropped to the kept strokes (200 by 150 pixels) with a margin; any stroke
  // taken back would have made it far larger.
  EXPECT_GE(w, 200);
  EXPECT_LT(w, 400);
  EXPECT_GE(h, 150);
  EXPECT_LT(h, 350);
  checkReplyTo(m, "r1");
}

// The number of replies kept in the outbox folder of the program's data.
size_t keptReplies(const std::string& dataDir) {
  size_t n = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dataDir + "/outbox", ec))
    n += e.path().extension() == ".json";
  return n;
}

// An account of a provider Penwick does not know names its sending server, on a port that
// takes STARTTLS. A reply made while that server is out of reach waits in the outbox; once the
// server is back, REFRESH sends it, and only once.
TEST_F(Replying, OwnSendingServerWithStartTLSAndAReplyThatWaited) {
  testkit::SMTPServer sub(kUser, imaptest::kPassword, testkit::SMTPMode::StartTLS);
  ASSERT_EQ(sub.Failure(), "") << sub.Log();
  std::ofstream(cas->File("cas-sub.pem")) << readAll(dv->CAFile()) << readAll(sub.CAFile());
  setenv("SSL_CERT_FILE", cas->File("cas-sub.pem").c_str(), 1);
  unsetenv("PENWICK_SMTP_SERVER");
  const imap::Account acc = dv->Account("user7");
  std::ofstream(rig.dir + "/accounts.txt")
      << "Home | " << acc.Host << " | " << acc.User << " | " << acc.Pass << " | " << sub.Address() << "\n";
  sub.SetOffline(true);

  openReplyMenu(0);  // r3
  tap(menuRow(0));   // Quick reply
  tap(menuRow(0));
  tap(r.Confirm({.To = "x", .Subject = "x", .Body = "x"}).second.Send);
  bool waiting = false;
  for (int i = 0; i < 300 && !waiting; i++) {
    waiting = keptReplies(rig.dir) == 1;
    if (!waiting) rig.cmd("wait-update 200");
  }
  ASSERT_TRUE(waiting) << rig.stderrText();
  EXPECT_TRUE(sub.Messages().empty());
  // The reply is kept before the failed pass is over; its end redraws the screen, and a tap
  // before that lands on the sending state. Otherwise only the retry timer, a minute later,
  // would send it.
  rig.settle();

  sub.SetOffline(false);
  tap(r.Confirm({.To = "x", .Subject = "x", .Body = "x", .Sent = true}).second.Back);  // < DONE
  tap(ui::Geom().BACK);
  const ui::Rect refresh = r.Inbox(ui::InboxView{.Accounts = {"Home"}}).second.Refresh;
  tap(refresh);
  ASSERT_TRUE(sub.WaitForMessages(1, std::chrono::seconds(60))) << rig.stderrText() << sub.Log();
  checkReplyTo(sub.Messages()[0], "r3");
  EXPECT_EQ(sub.ClearText().find("AUTH"), std::string::npos) << sub.ClearText();
  EXPECT_EQ(keptReplies(rig.dir), 0u);
  // A second check has nothing left to send.
  rig.settle();
  tap(refresh);
  rig.settle();
  EXPECT_EQ(sub.Messages().size(), 1u);
}

// A new message from the inbox: WRITE, the sender the cache knows tapped among the suggestions,
// a subject with accented letters (each reached by holding its base letter) and a text typed;
// it arrives as a message of its own, answering none, its subject decoding to what was typed.
TEST_F(Replying, NewMessageToASuggestedAddress) {
  ASSERT_TRUE(rig.startSimulator());
  rig.startProgram({});
  ASSERT_EQ(rig.cmd("wait-connect"), "ok");
  ASSERT_TRUE(rig.until([](const Picture& p) { return rowDrawn(p, 2) && !rowDrawn(p, 3); }))
      << rig.report() << dv->Log();
  rig.settle();
  tap(r.Inbox(ui::InboxView{.Accounts = {"Home"}, .CanWrite = true}).second.Write);
  const ui::RecipientLayout to =
      r.Recipients(ui::RecipientView{.Rows = {{"", "sender@example.org"}}}).second;
  tap(to.Rows[0]);
  tap(to.Next);
  // The subject starts with a capital; NEW LINE goes on to the ways of writing.
  key(ui::LayerUpper, "G");
  key(0, "r");
  hold(0, "u");
  key(ui::LayerAccents, "\u00fc");
  key(ui::LayerAccents, "ABC");
  hold(0, "s");
  key(ui::LayerAccents, "\u00df");
  key(ui::LayerAccents, "ABC");
  key(0, "e");
  key(0, "NEW LINE");
  tap(menuRow(0));  // Type a message
  key(ui::LayerUpper, "O");
  key(0, "k");
  tap(r.Compose("x", "x", "", 0).Layout.Review);
  const testkit::Received m = send();
  EXPECT_EQ(m.from, kUser);
  EXPECT_EQ(m.to, std::vector<std::string>{"sender@example.org"});
  EXPECT_EQ(headerOf(m.data, "To"), "sender@example.org");
  const auto subject = mailmsg::DecodeWords(headerOf(m.data, "Subject"));
  ASSERT_TRUE(subject.has_value());
  EXPECT_EQ(*subject, "Gr\u00fc\u00dfe") << headerOf(m.data, "Subject");
  EXPECT_EQ(headerOf(m.data, "In-Reply-To"), "?");
  EXPECT_EQ(headerOf(m.data, "References"), "?");
  EXPECT_NE(m.data.find("\r\n\r\nOk\r\n"), std::string::npos) << m.data;
}

}  // namespace
}  // namespace e2e
