/*
 * Turns the display server's raw input into the application's gestures. run polls five descriptors
 * and passes each input event to gestures::Input. Input maps the point into render-buffer pixels
 * with mapPoint, counts the fingers down, types keys at touch-down, routes pen strokes while
 * drawing, and on the last release picks a swipe or a tap in release. gestures keeps the finger
 * counts, the down position and time, and the key flag between events, and a rotation clears them
 * through Forget.
 */
#include "cmd/tolvane/loop.h"

#include <poll.h>

#include <cerrno>
#include <cstdlib>

#include "cmd/tolvane/timing.h"

namespace tolvane {

void mapPoint(int X, int Y, int* x, int* y) {
  const auto& g = ui::Geom();
  if (g.PW == g.W && g.PH == g.H && g.r == 0) {
    *x = X, *y = Y;
    return;
  }
  // The rotated position is taken in the panel's native size (NW, NH) and then scaled to the
  // render buffer in 64-bit, so the product cannot overflow int; with r == 1, panel (X, Y) becomes
  // (Y, NW - 1 - X) before scaling.
  int tx = X, ty = Y;
  switch (g.r) {
    case 1: tx = Y, ty = g.NW - 1 - X; break;
    case 2: tx = g.NH - 1 - Y, ty = X; break;
    case 3: tx = g.NW - 1 - X, ty = g.NH - 1 - Y; break;
    default: break;
  }
  *x = static_cast<int>(int64_t{tx} * g.W / g.PW);
  *y = static_cast<int>(int64_t{ty} * g.H / g.PH);
}

void gestures::tapLine(clock::time_point start) {
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start);
  timingLog().line("tap handled in %d ms (%d events waiting)", static_cast<int>(took.count()),
                   static_cast<int>(waiting()));
}

bool gestures::pressKey(int x, int y) {
  if (!h.KeyAt(x, y)) return false;
  auto start = clock::now();
  h.Tap(ctx, x, y);
  tapLine(start);
  return true;
}

void gestures::Input(int kind, int X, int Y, clock::time_point t) {
  int x, y;
  mapPoint(X, Y, &x, &y);
  // A lost release must not leave fingers counted.
  if (t - last > kWindow) down = peak = 0;
  last = t;
  // Only the first finger sets the start point and may type a key; later fingers only raise down
  // and peak.
  if (kind == TouchDown) {
    if (down == 0) {
      downX = x, downY = y, downAt = t;
      keyHit = pressKey(x, y);
      tracking = true;
    }
    down++;
    peak = std::max(peak, down);
    return;
  }
  if (kind == TouchUp) {
    down = std::max(down - 1, 0);
    if (down > 0) return;
    // Four or more fingers at any moment make a multi-finger tap, whatever each finger touched.
    if (peak >= kFingers) {
      h.MultiTap();
      peak = 0;
      tracking = false;
      return;
    }
    // A two- or three-finger touch ends with no action; a one-finger key press ends through keyUp,
    // which may report a hold.
    if (peak == 2 || peak == 3 || keyHit) {
      if (peak == 1 && keyHit) keyUp(t);
      peak = 0, keyHit = false, tracking = false;
      return;
    }
    // A single finger that hit no key falls through to the release handling below.
    peak = 0;
  }
  if (h.Drawing() && (kind == PenDown || kind == PenUp || kind == PenMove)) {
    auto start = clock::now();
    auto phase = kind == PenDown   ? ui::PenPhase::Down
                 : kind == PenMove ? ui::PenPhase::Move
                                   : ui::PenPhase::Up;
    h.Pen(ctx, phase, x, y);
    if (kind == PenMove) timingLog().pen(clock::now() - start, waiting());
    return;
  }
  if (kind == TouchUp || kind == PenUp) {
    release(x, y, t);
  } else if (kind == PenDown) {
    keyHit = pressKey(x, y);
    downX = x, downY = y, downAt = t;
    tracking = true;
  }
}

void gestures::keyUp(clock::time_point t) {
  if (t - downAt < kHold) return;
  auto start = clock::now();
  h.Hold(downX, downY);
  tapLine(start);
}

void gestures::release(int x, int y, clock::time_point t) {
  if (keyHit) {
    keyUp(t);
    keyHit = tracking = false;
    return;
  }
  int dx = x - downX, dy = y - downY;
  auto start = clock::now();
  // A swipe needs a horizontal move of more than kSwipe with a vertical drift under half of it: dx
  // = 200, dy = 90 gives 180 < 200, a swipe; dy = 110 gives 220, a tap at the release point.
  if (tracking && std::abs(dx) > kSwipe && 2 * std::abs(dy) < std::abs(dx))
    h.Swipe(dx);
  else
    h.Tap(ctx, x, y);
  tapLine(start);
  tracking = false;
}

ending run(const base::Context& ctx, handlers& h, qtfb::Client& client, fbDisplay& display,
           ui::Device device, const qtfb::Signal& quit, int termFD) {
  gestures g(ctx, h, [&client] { return client.Input.Size(); });
  for (;;) {
    pollfd p[5] = {{client.Terminated.Fd(), POLLIN, 0},
                   {termFD, POLLIN, 0},
                   {quit.Fd(), POLLIN, 0},
                   {client.Rotation.Fd(), POLLIN, 0},
                   {client.Input.Fd(), POLLIN, 0}};
    // A signal, such as SIGTERM writing to its pipe, interrupts poll with EINTR; the next round
    // then sees the pipe readable.
    if (poll(p, 5, -1) < 0) {
      if (errno == EINTR) continue;
      return ending::terminated;
    }
    if (p[0].revents || client.Terminated.Closed()) return ending::terminated;
    if (p[1].revents) return ending::terminated;  // SIGTERM: AppLoad closes the app this way
    if (p[2].revents || quit.Closed()) return ending::exitButton;
    if (p[3].revents) {
      // The render buffer changes only when the new rotation differs; positions of a gesture in
      // progress belong to the old orientation, hence Forget.
      if (auto r = client.Rotation.TryPop(); r && *r != ui::Geom().r) {
        int rot = *r;
        timingLog().line("turned: rotation %d", rot);
        h.Rotate([&] {
          ui::SetupRot(device, rot);
          display.reset();
        });
        g.Forget();
      }
      continue;
    }
    if (p[4].revents) {
      // At most one event is taken per wake; the next poll round takes the next one.
      if (auto ev = client.Input.TryPop()) g.Input(ev->Type, ev->X, ev->Y, ev->At);
    }
  }
}

}  // namespace tolvane
