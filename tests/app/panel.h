// Two applications side by side, for tests that a screen drawing over its last picture ends where
// a whole drawing does, and the pixel-for-pixel comparison of what their panels show.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "app/app.h"
#include "harness.h"
#include "testing/servers.h"

namespace app {

// An application of its own, on a display that takes rectangles, with these accounts.
struct panelApp {
  explicit panelApp(std::vector<imap::Account> accounts) {
    Config cfg = testConfig(dir.Path());
    cfg.Accounts = std::move(accounts);
    a = New(&d, cfg);
  }
  testkit::TempDir dir;
  capableDisplay d;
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
