// A display that keeps what the panel shows, whether presented whole or a rectangle at a time,
// for tests that a screen drawing over its last picture ends where a whole drawing does.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/app.h"
#include "testing/servers.h"

namespace app {

struct panelDisplay : Display, rectDisplay {
  void DeepRefresh() override {}
  void Present(const base::Image& img) override {
    panel = img;
    picture = img;
    wholes++;
  }
  void PresentRect(const base::Image& img, const ui::Rect& r) override {
    if (panel.width != img.width || panel.height != img.height)
      panel = base::Image::Filled(img.width, img.height, {});
    for (int y = std::max(r.Y0, 0); y < std::min(r.Y1, img.height); y++) {
      const int x0 = std::max(r.X0, 0), x1 = std::min(r.X1, img.width);
      if (x0 < x1)
        std::memcpy(panel.Row(y) + x0 * 4, img.Row(y) + x0 * 4, static_cast<size_t>(x1 - x0) * 4);
    }
    picture = img;
  }
  base::Image panel;    // what the panel shows
  base::Image picture;  // the image last presented, in whole or in part
  int wholes = 0;       // whole presentations
};

// An application of its own (made by the test) on a panelDisplay.
struct panelApp {
  testkit::TempDir dir;
  panelDisplay d;
  std::unique_ptr<App> a;
};

// Whether two pictures are the same, pixel for pixel; else the first row where they differ.
inline ::testing::AssertionResult samePicture(const base::Image& got, const base::Image& want) {
  if (got.width != want.width || got.height != want.height)
    return ::testing::AssertionFailure() << "size " << got.width << "x" << got.height << ", want "
                                         << want.width << "x" << want.height;
  for (int y = 0; y < want.height; y++)
    if (std::memcmp(got.Row(y), want.Row(y), static_cast<size_t>(want.width) * 4) != 0)
      return ::testing::AssertionFailure() << "row " << y << " differs";
  return ::testing::AssertionSuccess();
}

}  // namespace app
