// Gestures: how touches and pen events become taps, swipes, multi-finger taps, key presses and
// pen strokes, and how panel positions map to the render buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/tolvane/loop.h"

namespace tolvane {
namespace {

using namespace std::chrono_literals;

// Records every handler call as a string such as "tap 200 500", so a test compares the whole
// sequence at once; key and drawing are the answers it gives to KeyAt and Drawing.
struct recorder : handlers {
  std::vector<std::string> calls;
  bool drawing = false;
  ui::Rect key;  // where an on-screen key lies
  void Tap(const base::Context&, int x, int y) override {
    calls.push_back("tap " + std::to_string(x) + " " + std::to_string(y));
  }
  void Swipe(int dx) override { calls.push_back("swipe " + std::to_string(dx)); }
  void MultiTap() override { calls.push_back("multi"); }
  void Rotate(const std::function<void()>& f) override { f(); }
  bool KeyAt(int x, int y) override { return key.In(x, y); }
  void Hold(int x, int y) override {
    calls.push_back("hold " + std::to_string(x) + " " + std::to_string(y));
  }
  bool Drawing() override { return drawing; }
  void Pen(const base::Context&, ui::PenPhase phase, int x, int y) override {
    const char* name = phase == ui::PenPhase::Down   ? "down"
                       : phase == ui::PenPhase::Move ? "move"
                                                     : "up";
    calls.push_back(std::string("pen ") + name + " " + std::to_string(x) + " " +
                    std::to_string(y));
  }
};

// One input event: kind is a constant such as TouchDown or PenMove, and ms is its delay after the
// previous event, 10 ms unless given.
struct ev {
  int kind, x, y;
  int ms = 10;  // after the previous event
};

// Timestamps are built by adding each delay to one start time, so holds and late releases are
// tested without sleeping. The recorder is taken by value, so each call starts with no calls but
// keeps the caller's key and drawing.
std::vector<std::string> play(const std::vector<ev>& events, recorder r = {}) {
  gestures g(base::Context::Background(), r, [] { return size_t{0}; });
  auto t = gestures::clock::now();
  for (const auto& e : events) {
    t += std::chrono::milliseconds(e.ms);
    g.Input(e.kind, e.x, e.y, t);
  }
  return r.calls;
}

using calls = std::vector<std::string>;

// Swipes need flat travel: 200 px across with 50 down gives a swipe of 200, while 200 across with
// 100 down is a tap at the release point. In the four-finger case fingers 1, 3, 4 and 5 are down
// together, which gives the one multi.
TEST(Gestures, TapsSwipesAndFingerCounts) {
  struct Case {
    const char* name;
    std::vector<ev> events;
    calls want;
  } cases[] = {
      {"short travel taps at release", {{TouchDown, 100, 500}, {TouchUp, 200, 500}}, {"tap 200 500"}},
      {"long flat travel swipes", {{TouchDown, 400, 500}, {TouchUp, 600, 550}}, {"swipe 200"}},
      {"left swipe", {{TouchDown, 600, 500}, {TouchUp, 400, 500}}, {"swipe -200"}},
      {"too steep taps", {{TouchDown, 400, 500}, {TouchUp, 600, 600}}, {"tap 600 600"}},
      {"two fingers give nothing",
       {{TouchDown, 100, 100}, {TouchDown, 200, 100}, {TouchUp, 100, 100}, {TouchUp, 200, 100}},
       {}},
      {"three fingers give nothing",
       {{TouchDown, 1, 1}, {TouchDown, 2, 1}, {TouchDown, 3, 1}, {TouchUp, 1, 1}, {TouchUp, 2, 1},
        {TouchUp, 3, 1}},
       {}},
      {"four fingers, any order",
       {{TouchDown, 1, 1}, {TouchDown, 2, 1}, {TouchUp, 2, 1}, {TouchDown, 3, 1}, {TouchDown, 4, 1},
        {TouchDown, 5, 1}, {TouchUp, 5, 1}, {TouchUp, 1, 1}, {TouchUp, 3, 1}, {TouchUp, 4, 1}},
       {"multi"}},
      {"a late release still taps", {{TouchDown, 10, 20}, {TouchUp, 10, 20, 2000}}, {"tap 10 20"}},
      {"a stray release taps", {{TouchUp, 10, 20}}, {"tap 10 20"}},
      {"pen taps outside handwriting", {{PenDown, 30, 40}, {PenMove, 35, 40}, {PenUp, 30, 41}},
       {"tap 30 41"}},
  };
  for (const auto& c : cases) EXPECT_EQ(play(c.events), c.want) << c.name;
}

// On a key the tap is at the press point, although the finger ends 300 px to the right, which off
// a key would be a swipe.
TEST(Gestures, KeysAreTypedOnTouchDownOnly) {
  recorder r;
  r.key = {100, 100, 200, 200};
  EXPECT_EQ(play({{TouchDown, 150, 150}, {TouchUp, 450, 150}}, r), (calls{"tap 150 150"}));
  EXPECT_EQ(play({{PenDown, 150, 150}, {PenUp, 150, 150}}, r), (calls{"tap 150 150"}));
}

// A key kept down is typed at once and held when let go, with the finger or the pen; a second
// finger, or a press shorter than the hold, is no hold.
TEST(Gestures, AKeyKeptDownIsHeldWhenLetGo) {
  // Kept down 500 ms or more, as in the pen case, the key is held; 499 ms is not. The hold names
  // the press point though the finger moved to 160.
  recorder r;
  r.key = {100, 100, 200, 200};
  struct Case {
    const char* name;
    std::vector<ev> events;
    calls want;
  } cases[] = {
      {"finger", {{TouchDown, 150, 150}, {TouchUp, 160, 150, 600}}, {"tap 150 150", "hold 150 150"}},
      {"pen", {{PenDown, 150, 150}, {PenUp, 150, 150, 500}}, {"tap 150 150", "hold 150 150"}},
      {"just short", {{TouchDown, 150, 150}, {TouchUp, 150, 150, 499}}, {"tap 150 150"}},
      {"two fingers",
       {{TouchDown, 150, 150}, {TouchDown, 400, 400}, {TouchUp, 150, 150, 600}, {TouchUp, 400, 400}},
       {"tap 150 150"}},
      {"not on a key", {{TouchDown, 50, 50}, {TouchUp, 50, 50, 900}}, {"tap 50 50"}},
  };
  for (const auto& c : cases) EXPECT_EQ(play(c.events, r), c.want) << c.name;
}

// With drawing on, pen events go to Pen as down, move, up instead of becoming a tap, while the
// touch after them still taps.
TEST(Gestures, HandwritingTakesThePenWhileFingersStillTap) {
  recorder r;
  r.drawing = true;
  EXPECT_EQ(play({{PenDown, 10, 10}, {PenMove, 11, 12}, {PenUp, 12, 13}, {TouchDown, 5, 6},
                  {TouchUp, 5, 6}},
                 r),
            (calls{"pen down 10 10", "pen move 11 12", "pen up 12 13", "tap 5 6"}));
}

// SetupRot sets the device and rotation that mapPoint reads. On the Paper Pro turned once, (10,
// 20) lands at (20, 1609); on the Move positions grow into the larger buffer, (953, 1695) becoming
// (1190, 2118).
TEST(MapPoint, EveryRotationAndTheMovesScale) {
  struct Case {
    ui::Device d;
    int r, X, Y, x, y;
  } cases[] = {
      {ui::PaperPro, 0, 10, 20, 10, 20},
      {ui::PaperPro, 1, 10, 20, 20, 1609},
      {ui::PaperPro, 2, 10, 20, 2139, 10},
      {ui::PaperPro, 3, 10, 20, 1609, 2139},
      {ui::PaperProMove, 0, 953, 1695, 1190, 2118},
      {ui::PaperProMove, 0, 0, 0, 0, 0},
      {ui::PaperProMove, 1, 0, 0, 0, 1190},
  };
  for (auto c : cases) {
    ui::SetupRot(c.d, c.r);
    int x, y;
    mapPoint(c.X, c.Y, &x, &y);
    EXPECT_EQ(x, c.x) << c.d << " r" << c.r;
    EXPECT_EQ(y, c.y) << c.d << " r" << c.r;
  }
  // Resets the shared setup to the Paper Pro upright so later tests do not inherit the last case's
  // rotation.
  ui::SetupRot(ui::PaperPro, 0);
}

}  // namespace
}  // namespace tolvane
