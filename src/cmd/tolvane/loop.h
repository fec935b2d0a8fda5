// The input loop: waits for the display server's input, rotations and termination, the EXIT
// button and SIGTERM, turns touches and pen events into the gestures the application knows (tap,
// swipe, multi-finger tap, key press, pen strokes) at render-buffer positions, and calls the
// application's handlers.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

#include "base/context.h"
#include "cmd/tolvane/present.h"
#include "qtfb/qtfb.h"
#include "ui/ui.h"

namespace tolvane {

// Input event kinds acted on.
inline constexpr int TouchDown = qtfb::kTouchDown, TouchUp = qtfb::kTouchUp,
                     PenDown = qtfb::kPenDown, PenUp = qtfb::kPenUp, PenMove = qtfb::kPenMove;

// handlers are the application's operations the loop calls; each takes the application lock.
class handlers {
 public:
  virtual ~handlers() = default;
  virtual void Tap(const base::Context& ctx, int x, int y) = 0;
  virtual void Swipe(int dx) = 0;
  virtual void MultiTap() = 0;
  virtual void Rotate(const std::function<void()>& rotate) = 0;
  virtual bool KeyAt(int x, int y) = 0;
  // A key typed at its touch-down stayed down at least kHold before it was let go.
  virtual void Hold(int x, int y) = 0;
  virtual bool Drawing() = 0;
  virtual void Pen(const base::Context& ctx, ui::PenPhase phase, int x, int y) = 0;
};

// mapPoint turns a position in the panel's upright pixels into render-buffer pixels for the
// current orientation.
void mapPoint(int X, int Y, int* x, int* y);

// gestures is the loop's state between events.
class gestures {
 public:
  using clock = std::chrono::steady_clock;
  static constexpr auto kWindow = std::chrono::milliseconds(1500);
  static constexpr int kSwipe = 160;
  static constexpr int kFingers = 4;
  // A key kept down this long is held (accents for a letter), not only typed.
  static constexpr auto kHold = std::chrono::milliseconds(500);

  // waiting tells how many input events wait in the client's queue (for the timing lines).
  gestures(const base::Context& ctx, handlers& h, std::function<size_t()> waiting)
      : ctx(ctx), h(h), waiting(std::move(waiting)) {}

  void Input(int kind, int X, int Y, clock::time_point t);
  // Forget drops a gesture in progress (after a rotation).
  void Forget() { down = peak = 0, keyHit = tracking = false; }
  // pressKey is the keyboard fast path: a key under (x, y) is typed at once, on touch-down.
  bool pressKey(int x, int y);

  int down = 0;
  int peak = 0;
  bool tracking = false;
  bool keyHit = false;
  int downX = 0, downY = 0;
  clock::time_point last{};
  clock::time_point downAt{};  // when the key of keyHit was pressed

 private:
  void release(int x, int y, clock::time_point t);
  // The end of a key press: a hold when the key stayed down long enough.
  void keyUp(clock::time_point t);
  void tapLine(clock::time_point start);

  base::Context ctx;
  handlers& h;
  std::function<size_t()> waiting;
};

enum class ending { terminated, exitButton };

// run waits on the display server (client), the exit signal (quit) and the SIGTERM descriptor
// (readable once the signal came) until one of them ends the program.
ending run(const base::Context& ctx, handlers& h, qtfb::Client& client, fbDisplay& display,
           ui::Device device, const qtfb::Signal& quit, int termFD);

}  // namespace tolvane
