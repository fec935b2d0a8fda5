// Reading mail in the real program: a cached mailbox in the data folder, a message opened, its
// pages turned both ways, the tablet turned while reading, back to the inbox, another mailbox
// chosen, and EXIT.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <string>

#include "e2e/harness.h"

namespace e2e {
namespace {

// One message of the cache; paragraphs > 0 gives it a body of that many paragraphs.
std::string message(int uid, const std::string& subject, int paragraphs) {
  std::string blocks;
  for (int i = 0; i < paragraphs; i++) {
    if (i) blocks += ",";
    blocks += R"({"Text":"Paragraph )" + std::to_string(i) +
              R"( of the article, long enough to take two lines of the column on every tablet."})";
  }
  return R"({"UID":)" + std::to_string(uid) + R"(,"From":"Ann","Addr":"ann@example.org","Subject":")" + subject +
         R"(","Date":"2026-03-03T09:12:00Z","Unread":true)" + (paragraphs ? R"(,"Blocks":[)" + blocks + "]" : "") +
         R"(,"Replied":"0001-01-01T00:00:00Z","HasBody":true})";
}

// A fresh cache (checked a minute ago) of one account: twelve messages in the inbox, the first
// one long, and one message in Archive; the account lists three mailboxes.
void writeCache(const std::string& dir) {
  std::string inbox;
  for (int i = 0; i < 12; i++) inbox += (i ? "," : "") + message(100 - i, "Inbox message " + std::to_string(i), i ? 1 : 60);
  const std::string updated = isoTimeAgo(60);
  std::ofstream f(dir + "/mail.json");
  f << R"({"Boxes":{"me@example.org\u0000Archive":{"Msgs":[)" << message(7, "Archived", 1)
    << R"(],"Validity":9},"me@example.org\u0000INBOX":{"Msgs":[)" << inbox
    << R"(],"Validity":9}},"Current":{},"Labels":{"me@example.org":[{"Kind":0,"Label":"Inbox","Name":"INBOX"},)"
    << R"({"Kind":2,"Label":"Sent","Name":"Sent"},{"Kind":1,"Label":"Archive","Name":"Archive"}]},"Updated":")"
    << updated << R"(","Version":5})";
  std::ofstream a(dir + "/accounts.txt");
  // A port nobody listens on: the cache is fresh, so nothing should connect anyway.
  a << "Work | 127.0.0.1:9 | me@example.org | secret\n";
}

// How far the article's progress bar reaches: the last black pixel of its row, or -1.
int barEnd(const Picture& p) {
  int end = -1;
  for (int x = 0; x < p.w; x++)
    if (p.at(x, p.h - 125) < 60) end = x;
  return end;
}

// The article and the chooser have a rule under their buttons at y 184; the inbox has its own
// lower down, from y 254.
bool underButtonsRule(const Picture& p) { return p.at(p.w / 2, 185) < 60; }
bool inboxRule(const Picture& p) { return p.at(p.w / 2, 257) < 60; }

// Dark pixels in a band of rows, across the page.
int ink(const Picture& p, int y0, int y1) {
  int n = 0;
  for (int y = y0; y < y1; y += 2)
    for (int x = 0; x < p.w; x += 2) n += p.at(x, y) < 100;
  return n;
}

class Reading : public ::testing::Test {
 protected:
  // Sends a tap or swipe and returns the frame of the update it causes.
  Picture after(const std::string& command) {
    EXPECT_EQ(rig.cmd(command), "ok") << command;
    EXPECT_TRUE(rig.cmd("wait-update").starts_with("ok")) << command;
    auto p = rig.frame();
    EXPECT_TRUE(p) << command;
    return p ? *p : Picture{};
  }
  Rig rig;
};

TEST_F(Reading, OpenTurnRotateBackChooseAndExit) {
  writeCache(rig.dir);
  ASSERT_TRUE(rig.startSimulator());
  rig.startProgram();
  ASSERT_EQ(rig.cmd("wait-connect"), "ok");
  ASSERT_TRUE(rig.cmd("wait-update").starts_with("ok"));
  auto first = rig.frame();
  ASSERT_TRUE(first);
  ASSERT_TRUE(inboxRule(*first));

  // The first row (y 380 to 581 on the upright Paper Pro) opens the long message.
  Picture p = after("tap 700 480");
  ASSERT_TRUE(underButtonsRule(p));
  int start = barEnd(p);
  ASSERT_GT(start, 130);

  p = after("tap 1400 1000");  // right of the page: forward
  int second = barEnd(p);
  EXPECT_GT(second, start);
  p = after("tap 1400 1000");
  int third = barEnd(p);
  EXPECT_GT(third, second);
  p = after("swipe 300 1000 1200 1000");  // a swipe to the right: back
  EXPECT_EQ(barEnd(p), second);
  p = after("tap 100 1000");  // left third: back
  EXPECT_EQ(barEnd(p), start);
  p = after("tap 1400 1000");

  // Turned while reading: the same message, laid out for the landscape screen, at about the
  // same place.
  double before = static_cast<double>(barEnd(p) - 130) / (1620 - 260);
  p = after("rotate 1");
  ASSERT_EQ(p.w, 2160);
  ASSERT_TRUE(underButtonsRule(p));
  double rotated = static_cast<double>(barEnd(p) - 330) / (2160 - 660);
  EXPECT_NEAR(rotated, before, 0.2);
  p = after("rotate 0");
  ASSERT_EQ(p.w, 1620);

  // BACK: the inbox, with twelve messages on two pages.
  p = after("tap 200 100");
  ASSERT_TRUE(inboxRule(p));
  EXPECT_GT(ink(p, 600, 760), 200);  // a second row

  // The mailbox button at the right of the tabs opens the chooser; its third row is Archive.
  p = after("tap 1500 319");
  ASSERT_TRUE(underButtonsRule(p));
  ASSERT_FALSE(inboxRule(p));
  p = after("tap 600 645");
  ASSERT_TRUE(inboxRule(p));
  EXPECT_GT(ink(p, 400, 560), 200);  // Archive's one message
  EXPECT_EQ(ink(p, 600, 760), 0);    // and no second one

  ASSERT_EQ(rig.cmd("tap 1130 127"), "ok");
  EXPECT_EQ(rig.exitStatus(), 0);
  std::string saved = readAll(rig.dir + "/mail.json");
  EXPECT_NE(saved.find(R"("Opened":true)"), std::string::npos);
  EXPECT_NE(saved.find(R"("Current":{"me@example.org":"Archive"})"), std::string::npos) << saved.substr(0, 300);
}

}  // namespace
}  // namespace e2e
