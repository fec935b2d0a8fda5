// Pen strokes on the handwriting screen reach the ink whole: one of 131 points sent at once, far
// more events than the program's input queue holds, and one drawn on the simulator's page in
// headless Chromium, which sends a stroke while it is drawn.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "e2e/harness.h"
#include "ui/inbox.h"
#include "ui/ui.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// Any dark pixel within the nib's reach of (x, y).
bool inked(const Picture& p, int x, int y) {
  for (int dy = -4; dy <= 4; dy++)
    for (int dx = -4; dx <= 4; dx++)
      if (p.at(x + dx, y + dy) >= 0 && p.at(x + dx, y + dy) < 100) return true;
  return false;
}

// The points of a straight stroke across the writing area at height y, joined by sep.
std::string stroke(int n, int y, char sep) {
  std::string out;
  for (int i = 0; i < n; i++)
    out += (i ? std::string(1, sep) : "") + std::to_string(300 + i * 1000 / (n - 1)) + "," + std::to_string(y);
  return out;
}

class Pen : public ::testing::Test {
 protected:
  // A fresh cache of one message, and an SMTP server for the account (never reached: nothing is
  // sent), so that REPLY offers the handwriting screen.
  void SetUp() override {
    std::ofstream(rig.dir + "/mail.json")
        << R"({"Boxes":{"me@example.org\u0000INBOX":{"Msgs":[{"UID":5,"From":"Ann","Addr":"ann@example.org",)"
        << R"("Subject":"Sketch it","Date":"2026-03-03T09:12:00Z","Blocks":[{"Text":"Draw me a map."}],)"
        << R"("Replied":"0001-01-01T00:00:00Z","HasBody":true}],"Validity":9}},"Current":{},"Labels":{},)"
        << R"("Updated":")" << isoTimeAgo(60) << R"(","Version":5})";
    std::ofstream(rig.dir + "/accounts.txt") << "Home | 127.0.0.1:9 | me@example.org | secret\n";
    setenv("PENWICK_SMTP_SERVER", "127.0.0.1:9", 1);
    ui::SetupRot(ui::PaperPro, 0);
  }
  void TearDown() override { unsetenv("PENWICK_SMTP_SERVER"); }

  void tap(int x, int y) {
    ASSERT_EQ(rig.cmd("tap " + std::to_string(x) + " " + std::to_string(y)), "ok");
    rig.settle();
  }
  // Opens the message, REPLY, and the third way of replying: by hand.
  void openHandwriting() {
    ASSERT_TRUE(rig.startSimulator());
    rig.startProgram();
    ASSERT_EQ(rig.cmd("wait-connect"), "ok");
    ASSERT_TRUE(rig.cmd("wait-update").starts_with("ok")) << rig.report();
    rig.settle();
    tap(700, 440);  // the inbox's first row
    const ui::Rect reply = ui::Geom().REPLY;
    tap((reply.X0 + reply.X1) / 2, (reply.Y0 + reply.Y1) / 2);
    const ui::Rect byHand = ui::NewRenderer().Menu("", std::vector<ui::MenuRow>(3), "").second.Rows[2];
    tap((byHand.X0 + byHand.X1) / 2, (byHand.Y0 + byHand.Y1) / 2);
    ASSERT_TRUE(ui::Geom().Writing.In(300, 1500) && ui::Geom().Writing.In(1300, 1700));
  }
  // Waits until the line at height y shows ink at its start, middle and end.
  bool lineDrawn(int y) {
    return rig
        .until([y](const Picture& p) { return inked(p, 300, y) && inked(p, 800, y) && inked(p, 1300, y); },
               60s)
        .has_value();
  }

  Rig rig;
};

TEST_F(Pen, AStrokeOfMoreEventsThanTheQueueHoldsIsDrawnWhole) {
  openHandwriting();
  ASSERT_EQ(rig.cmd("pen " + stroke(131, 1500, ' ')), "ok");
  EXPECT_TRUE(lineDrawn(1500)) << rig.report();
}

TEST_F(Pen, ThePageSendsAStrokeWhileItIsDrawn) {
  if (chromium().empty()) GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
  openHandwriting();
  // The page draws the stroke by itself, a point every 20 ms.
  ASSERT_TRUE(rig.startBrowser(rig.pageURL + "?stroke=" + stroke(40, 1700, ';')));
  EXPECT_TRUE(lineDrawn(1700)) << rig.report() << rig.browserLog();
  // Its start, its points in several parts while it went on, and its end.
  std::string parts = rig.cmd("page-pens");
  ASSERT_TRUE(parts.starts_with("ok ")) << parts;
  EXPECT_GE(std::stoi(parts.substr(3)), 4) << parts;
}

}  // namespace
}  // namespace e2e
