// The simulated tablet: a display server that keeps the panel as the program's update requests
// last showed it, and turns user actions (clicks, drags, pen strokes, rotations) into the
// messages a real server sends.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qtfb/server.h"

namespace sim {

// Input event kinds the program acts on.
using qtfb::kPenDown, qtfb::kPenMove, qtfb::kPenUp, qtfb::kTouchDown, qtfb::kTouchUp;

class Sim {
 public:
  static std::unique_ptr<Sim> Start(qtfb::ServerOptions opt, std::string* err);


  // Positions are in the panel as it is held (the page's and the saved PNG's orientation).
  void Tap(int x, int y);
  void Swipe(int x0, int y0, int x1, int y1);
  void Pen(const std::vector<std::pair<int, int>>& points);
  // Fingers puts n fingers down at (x, y), each the spread further right, then lifts them all.
  void Fingers(int n, int x, int y, int spread);
  void Touch(int kind, int x, int y);
  void Rotate(int r);
  void CloseConnection();
  // Sigterm sends SIGTERM to the connected program, as AppLoad's close button does.
  bool Sigterm();

  bool WaitConnected(std::chrono::milliseconds timeout);
  // WaitUpdate waits for an update request after the last one WaitUpdate saw, then for the
  // burst to settle; returns the number of update requests so far, or -1 on time-out.
  int WaitUpdate(std::chrono::milliseconds timeout);
  // The panel as shown, in the orientation held: width, height and RGB bytes.
  void Shown(int* w, int* h, std::vector<uint8_t>* rgb) const;
  std::string PNG() const;
  // Requests recorded since the connection (or the last ClearRequests), one word each.
  std::string RequestsText() const;
  void ClearRequests();
  std::string StateJSON() const;
  int Rotation() const;
  int Format() const { return server_->Format(); }
  uint64_t Version() const;
  // Notes that the page showed frame version v, for the tests of the page.
  void PageShowed(uint64_t v);
  uint64_t PageVersion() const;
  // Counts the parts of pen strokes the page sent, for the tests of the page.
  void PagePen();
  uint64_t PagePens() const;

 private:
  Sim() = default;
  void onRequest(const qtfb::Decoded& d);
  void copyToShown(int x, int y, int w, int h);
  void send(int kind, int x, int y);
  void toUpright(int x, int y, int* ux, int* uy) const;

  std::unique_ptr<qtfb::Server> server_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<uint16_t> shown_;  // upright panel as last refreshed, RGB565
  int w_ = 0, h_ = 0;
  int rotation_ = 0;
  uint64_t updates_ = 0;
  uint64_t seen_ = 0;
  uint64_t version_ = 0;
  uint64_t pageVersion_ = 0;
  uint64_t pagePens_ = 0;
  std::chrono::steady_clock::time_point lastUpdate_;
  std::vector<std::string> log_;
};

}  // namespace sim
