/*
 * Keeps a copy of the panel as the program's update requests last left it, and turns positions on
 * the panel as held into upright input sent through the server. onRequest runs from the server's
 * callback and fills the copy, the counters and the request log under mu_, then wakes WaitUpdate
 * through cv_. Shown and PNG read the copy back turned to the held orientation. version_ goes up
 * on each update and each rotation, and the page polls it to know when to reload.
 */
#include "sim.h"

#include <signal.h>

#include <algorithm>
#include <thread>

#include "pngio.h"

namespace sim {

using namespace std::chrono_literals;

std::unique_ptr<Sim> Sim::Start(qtfb::ServerOptions opt, std::string* err) {
  std::unique_ptr<Sim> s(new Sim());
  // Only turns 0 to 3 are taken; any other value leaves the rotation at 0.
  if (opt.rotateAtConnect >= 0 && opt.rotateAtConnect <= 3) s->rotation_ = opt.rotateAtConnect;
  auto server = qtfb::Server::Start(std::move(opt),
                                    [p = s.get()](const qtfb::Decoded& d) { p->onRequest(d); });
  if (!server) {
    *err = server.error().text;
    return nullptr;
  }
  s->server_ = std::move(*server);
  return s;
}

void Sim::onRequest(const qtfb::Decoded& d) {
  // Kinds other than the three below leave word empty, and an empty word is still logged.
  std::string word;
  if (d.kind == qtfb::kUpdate) {
    int w = server_->Width(), h = server_->Height();
    std::lock_guard lock(mu_);
    // A size change resets the panel to 0xFFFF, white in RGB565, before the copy.
    if (w != w_ || h != h_) {
      w_ = w, h_ = h;
      shown_.assign(static_cast<size_t>(w) * h, 0xFFFF);
    }
    if (d.partial) {
      copyToShown(d.x, d.y, d.w, d.h);
      word = "part:" + std::to_string(d.x) + "," + std::to_string(d.y) + "," +
             std::to_string(d.w) + "," + std::to_string(d.h);
    } else {
      copyToShown(0, 0, w, h);
      word = "full";
    }
    updates_++;
    version_++;
    lastUpdate_ = std::chrono::steady_clock::now();
  } else if (d.kind == qtfb::kSetRefreshMode) {
    word = "mode:" + std::to_string(d.mode);
  } else if (d.kind == qtfb::kFullRefresh) {
    word = "deep";
  }
  // The lock taken for an update ends with its block, so this takes mu_ afresh for every kind.
  std::lock_guard lock(mu_);
  log_.push_back(word);
  cv_.notify_all();
}

// copyToShown takes a rectangle of the frame buffer onto the panel (with mu_ held), clipped.
void Sim::copyToShown(int x, int y, int w, int h) {
  auto frame = server_->Frame();
  int x0 = std::max(x, 0), y0 = std::max(y, 0);
  // The sum is widened to 64 bits so that x + w cannot overflow int. For example, x = -5 and w =
  // 10 give a copy of columns 0 to 4.
  int x1 = std::min<int64_t>(static_cast<int64_t>(x) + w, w_);
  int y1 = std::min<int64_t>(static_cast<int64_t>(y) + h, h_);
  for (int row = y0; row < y1; row++) {
    for (int col = x0; col < x1; col++) {
      size_t i = static_cast<size_t>(row) * w_ + col;
      // The frame holds 2 bytes per pixel, low byte first; the copy stops when the frame is
      // shorter than the panel.
      if (i * 2 + 1 >= frame.size()) return;
      shown_[i] = static_cast<uint16_t>(frame[i * 2] | frame[i * 2 + 1] << 8);
    }
  }
}

// toUpright maps a position of the panel as held to the panel's own (upright) pixels: the inverse
// of the turn the program applies to input.
void Sim::toUpright(int x, int y, int* ux, int* uy) const {
  int nw = server_->Width(), nh = server_->Height();
  switch (rotation_) {
    // With nw = 1000, turn 1 maps the held point (10, 20) to the upright point (979, 10).
    case 1: *ux = nw - 1 - y, *uy = x; break;
    case 2: *ux = y, *uy = nh - 1 - x; break;
    case 3: *ux = nw - 1 - x, *uy = nh - 1 - y; break;
    default: *ux = x, *uy = y;
  }
}

// The rotation is read under mu_ because Rotate can change it from another thread.
void Sim::send(int kind, int x, int y) {
  int ux, uy;
  {
    std::lock_guard lock(mu_);
    toUpright(x, y, &ux, &uy);
  }
  (void)server_->SendInput({kind, 1, ux, uy, 0});
}

void Sim::Touch(int kind, int x, int y) { send(kind, x, y); }

void Sim::Tap(int x, int y) {
  send(kTouchDown, x, y);
  // A swipe sends no moves: down at its start and up at its end.
  send(kTouchUp, x, y);
}

void Sim::Swipe(int x0, int y0, int x1, int y1) {
  send(kTouchDown, x0, y0);
  send(kTouchUp, x1, y1);
}

void Sim::Pen(const std::vector<std::pair<int, int>>& pts) {
  if (pts.empty()) return;
  send(kPenDown, pts.front().first, pts.front().second);
  for (size_t i = 1; i < pts.size(); i++) send(kPenMove, pts[i].first, pts[i].second);
  // A single point gives a down and an up at that same point.
  send(kPenUp, pts.back().first, pts.back().second);
}

void Sim::Fingers(int n, int x, int y, int spread) {
  // All fingers go down before any lifts, so the program sees n contacts at once.
  for (int i = 0; i < n; i++) send(kTouchDown, x + spread * i, y);
  for (int i = 0; i < n; i++) send(kTouchUp, x + spread * i, y);
}

void Sim::Rotate(int r) {
  {
    std::lock_guard lock(mu_);
    // An out-of-range r still bumps the version and is passed to the server, but the rotation
    // stays as it was.
    if (r >= 0 && r <= 3) rotation_ = r;
    version_++;
  }
  (void)server_->SendRotation(r);
}

int Sim::Rotation() const {
  std::lock_guard lock(mu_);
  return rotation_;
}

void Sim::CloseConnection() { server_->CloseConnection(); }

bool Sim::Sigterm() {
  pid_t pid = server_->PeerPid();
  return pid > 0 && kill(pid, SIGTERM) == 0;
}

bool Sim::WaitConnected(std::chrono::milliseconds timeout) {
  return server_->WaitConnected(timeout);
}

int Sim::WaitUpdate(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  if (!cv_.wait_for(lock, timeout, [&] { return updates_ > seen_; })) return -1;
  // A present may send several partial updates; wait until none came for a while.
  for (;;) {
    // Each update that arrives moves lastUpdate_ on, so the loop waits again until 150 ms pass
    // with none.
    auto quietUntil = lastUpdate_ + 150ms;
    if (std::chrono::steady_clock::now() >= quietUntil) break;
    cv_.wait_until(lock, quietUntil);
  }
  seen_ = updates_;
  return static_cast<int>(updates_);
}

void Sim::Shown(int* w, int* h, std::vector<uint8_t>* rgb) const {
  std::lock_guard lock(mu_);
  // Turns 1 and 2 swap width and height.
  bool turned = rotation_ == 1 || rotation_ == 2;
  *w = turned ? h_ : w_;
  *h = turned ? w_ : h_;
  rgb->assign(static_cast<size_t>(*w) * *h * 3, 255);
  for (int y = 0; y < *h; y++) {
    for (int x = 0; x < *w; x++) {
      int ux, uy;
      toUpright(x, y, &ux, &uy);
      uint16_t p = shown_.empty() ? 0xFFFF : shown_[static_cast<size_t>(uy) * w_ + ux];
      uint8_t* o = rgb->data() + (static_cast<size_t>(y) * *w + x) * 3;
      // Widen 5 and 6 bits to 8 by repeating the top bits, so white stays 255.
      int r = p >> 11, g = (p >> 5) & 63, b = p & 31;
      // A value of r = 31 gives 248 | 7 = 255, and r = 16 gives 128 | 4 = 132.
      o[0] = static_cast<uint8_t>(r << 3 | r >> 2);
      o[1] = static_cast<uint8_t>(g << 2 | g >> 4);
      o[2] = static_cast<uint8_t>(b << 3 | b >> 2);
    }
  }
}

std::string Sim::PNG() const {
  int w, h;
  std::vector<uint8_t> rgb;
  Shown(&w, &h, &rgb);
  // Width is 0 only before the first update request set the panel's size.
  if (w == 0) {  // nothing connected yet: a small white square
    w = h = 16;
    rgb.assign(16 * 16 * 3, 255);
  }
  auto png = pngio::Encode({rgb.data(), w, h, static_cast<size_t>(w) * 3, 3});
  return png ? std::move(*png) : std::string();
}

std::string Sim::RequestsText() const {
  std::lock_guard lock(mu_);
  std::string out;
  for (const auto& w : log_) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

void Sim::ClearRequests() {
  std::lock_guard lock(mu_);
  log_.clear();
}

uint64_t Sim::Version() const {
  std::lock_guard lock(mu_);
  return version_;
}

void Sim::PageShowed(uint64_t v) {
  std::lock_guard lock(mu_);
  // Taking the maximum keeps a late report of an older version from lowering the value.
  pageVersion_ = std::max(pageVersion_, v);
}

uint64_t Sim::PageVersion() const {
  std::lock_guard lock(mu_);
  return pageVersion_;
}

std::string Sim::StateJSON() const {
  // Connected is asked before mu_ is taken, so the server's call runs outside the lock.
  bool connected = server_->Connected();
  std::lock_guard lock(mu_);
  return "{\"version\":" + std::to_string(version_) + ",\"rotation\":" +
         std::to_string(rotation_) + ",\"connected\":" + (connected ? "true" : "false") +
         ",\"updates\":" + std::to_string(updates_) + "}";
}

void Sim::PagePen() {
  std::lock_guard lock(mu_);
  pagePens_++;
}

uint64_t Sim::PagePens() const {
  std::lock_guard lock(mu_);
  return pagePens_;
}

}  // namespace sim
