// The screen presenter: shows rendered RGBA images on the panel through the display server's
// frame buffer. It compares each image with the last one shown, converts only the changed rows
// to RGB565 (resampling and turning them when the panel differs from the render buffer) and asks
// for one full or a few partial refreshes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "absl/synchronization/mutex.h"
#include "base/image.h"
#include "qtfb/qtfb.h"
#include "ui/panel.h"
#include "ui/ui.h"

namespace tolvane {

// The refresh modes (qtfb::Refresh numbers, passed to the server as the user gave them):
// fastMode while typing and handwriting, navMode between screens. Set only while the options are
// parsed.
inline int fastMode = static_cast<int>(qtfb::Refresh::Fast);
inline int navMode = static_cast<int>(qtfb::Refresh::Cleanest);

class fbDisplay {
 public:
  explicit fbDisplay(qtfb::Client* client) : fb(client) {}

  void Present(const base::Image& img);
  void PresentRect(const base::Image& img, const ui::Rect& r);
  void DeepRefresh();
  void Fast(bool on);
  // reset forgets the last frame and rebuilds the resampling table for the current geometry,
  // so the next Present sends the whole screen.
  void reset();

  void part(const base::Image& img, const ui::Rect& panel);
  void shrink(const base::Image& img, const ui::Rect& panel);
  void convert(const base::Image& img, int a, int b);
  void convertRows(const base::Image& img, int a, int b);
  // narrow shrinks [x0, x1) to the columns in which rows [y0, y1) differ from the last frame.
  void narrow(const base::Image& img, int y0, int y1, int& x0, int& x1);

  qtfb::Client* fb;
  std::optional<std::vector<uint8_t>> prev;  // W x H x 4 bytes, rows of W x 4
  std::optional<ui::Panel> pan;

 private:
  void presentChanged(const base::Image& img);
  uint8_t* prevRow(int y) { return prev->data() + static_cast<size_t>(y) * ui::Geom().W * 4; }
  // unchanged tells whether columns [a, b) of row y equal the last frame (an empty span does).
  bool unchanged(const base::Image& img, int y, int a, int b);
};

// closeDisplay ends the display-server connection and unmaps the frame buffer while holding
// appLock, the lock under which every screen is presented: no background task can be writing into
// the frame buffer as it goes, and a task that presents later finds none and draws nothing.
void closeDisplay(absl::Mutex& appLock, qtfb::Client& fb) ABSL_LOCKS_EXCLUDED(appLock);

}  // namespace tolvane
