/*
 * Gives the application's tests a display that keeps whole pictures and rectangles laid over them,
 * the configuration they start from, and mail functions that each fail at once with the same
 * network error.
 */
#include "harness.h"

#include <algorithm>
#include <cstring>

#include "absl/time/time.h"

namespace app {

namespace {

constexpr char kOffline[] = "dial tcp: connect: network is unreachable";

}  // namespace

void fakeDisplay::Present(const base::Image& img) {
  presents++;
  panel = img;
  partLast_ = false;
}

void fakeDisplay::presentRect(const base::Image& img, const ui::Rect& r) {
  rects.push_back(r);
  // A rectangle arriving before any whole picture, or at another size, starts on a blank panel of
  // the image's size.
  if (panel.width != img.width || panel.height != img.height)
    panel = base::Image::Filled(img.width, img.height, {});
  // Clipped to the image: X0 = -5, X1 = 10 on a width of 8 copies columns 0 to 7, 32 bytes a row.
  const int x0 = std::max(r.X0, 0), x1 = std::min(r.X1, img.width);
  for (int y = std::max(r.Y0, 0); y < std::min(r.Y1, img.height) && x0 < x1; y++)
    std::memcpy(panel.Row(y) + x0 * 4, img.Row(y) + x0 * 4, static_cast<size_t>(x1 - x0) * 4);
  part_ = img;
  partLast_ = true;
}

Config testConfig(const std::string& dataDir) {
  Config cfg;
  cfg.DataDir = dataDir;
  cfg.Library = dataDir + "/library";
  cfg.Loc = absl::UTCTimeZone();
  return cfg;
}

Fetcher offlineFetch() {
  return [](auto&&...) { return std::pair{imap::Result{}, base::Status(base::Fail(kOffline))}; };
}

Checker offlineCheck() {
  return [](auto&&...) { return base::Status(base::Fail(kOffline)); };
}

Deliverer offlineDeliver() {
  return [](auto&&...) { return base::Result<Sent>(base::Fail(kOffline)); };
}

Deleter offlineDelete() {
  return [](auto&&...) { return base::Status(base::Fail(kOffline)); };
}

}  // namespace app
