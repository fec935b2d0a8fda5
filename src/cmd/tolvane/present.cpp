#include "cmd/tolvane/present.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>

#include "cmd/tolvane/timing.h"

namespace tolvane {

namespace {

using clock = std::chrono::steady_clock;

// Rows changed by more than this share of the screen are sent as one full update.
bool mostlyChanged(int changed, int h) { return changed > h * 55 / 100; }

// fourBands runs fn on four bands of [a, b), each ceil((b - a) / 4) rows (the last may be
// shorter), on their own threads, and returns when all are done.
void fourBands(int a, int b, const std::function<void(int, int)>& fn) {
  int step = (b - a + 3) / 4;
  std::vector<std::jthread> workers;
  for (int lo = a; lo < b; lo += step) {
    int hi = std::min(lo + step, b);
    workers.emplace_back([&fn, lo, hi] { fn(lo, hi); });
  }
}

// The size check of start-up guarantees this; a presenter never writes past the frame buffer.
bool fits(const qtfb::Client* fb) {
  const auto& g = ui::Geom();
  return fb->Shm.size() >= static_cast<size_t>(g.NW) * g.NH * qtfb::kBytesPerPixel;
}

bool sizeMatches(const base::Image& img) {
  const auto& g = ui::Geom();
  return img.width == g.W && img.height == g.H && img.stride >= g.W * 4 &&
         img.pix.size() >= static_cast<size_t>(img.stride) * g.H;
}

// slowLog writes the whole-screen timing line on every way out of Present.
struct slowLog {
  clock::time_point start = clock::now();
  ~slowLog() {
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start);
    if (clock::now() - start > std::chrono::milliseconds(3))
      timingLog().line("screen compare+update took %d ms", static_cast<int>(took.count()));
  }
};

}  // namespace

void fbDisplay::reset() {
  prev.reset();
  pan.reset();
  const auto& g = ui::Geom();
  if (g.PW != g.W || g.PH != g.H || g.r != 0) pan = ui::NewPanel();
}

void fbDisplay::DeepRefresh() { (void)fb->RequestFullRefresh(); }

void fbDisplay::Fast(bool on) {
  (void)fb->SetRefreshMode(qtfb::Refresh{on ? fastMode : navMode});
}

void fbDisplay::convertRows(const base::Image& img, int a, int b) {
  const auto& g = ui::Geom();
  for (int y = a; y < b; y++)
    ui::toRGB565(img.Row(y), fb->Shm.data() + static_cast<size_t>(y) * g.W * 2, g.W);
}

void fbDisplay::convert(const base::Image& img, int a, int b) {
  if (b - a < 200) {
    convertRows(img, a, b);
    return;
  }
  fourBands(a, b, [&](int lo, int hi) { convertRows(img, lo, hi); });
}

void fbDisplay::shrink(const base::Image& img, const ui::Rect& r) {
  if (r.Y1 - r.Y0 < 100) {
    pan->RGB565(img, r, fb->Shm);
    return;
  }
  fourBands(r.Y0, r.Y1, [&](int lo, int hi) { pan->RGB565(img, {r.X0, lo, r.X1, hi}, fb->Shm); });
}

void fbDisplay::part(const base::Image& img, const ui::Rect& panel) {
  shrink(img, panel);
  ui::Rect u = ui::BufRect(panel);
  (void)fb->PartialUpdate(u.X0, u.Y0, u.X1 - u.X0, u.Y1 - u.Y0);
}

void fbDisplay::Present(const base::Image& img) {
  slowLog timer;
  if (!sizeMatches(img) || !fits(fb)) return;
  const auto& g = ui::Geom();
  size_t rowBytes = static_cast<size_t>(g.W) * 4;
  if (!prev) {
    prev.emplace(rowBytes * g.H);
    for (int y = 0; y < g.H; y++) std::memcpy(prevRow(y), img.Row(y), rowBytes);
    if (pan)
      shrink(img, {0, 0, g.PW, g.PH});
    else
      convert(img, 0, g.H);
    (void)fb->FullUpdate();
    return;
  }
  presentChanged(img);
}

void fbDisplay::presentChanged(const base::Image& img) {
  const auto& g = ui::Geom();
  size_t rowBytes = static_cast<size_t>(g.W) * 4;
  // Changed rows, merged into bands when fewer than 16 unchanged rows lie between them.
  std::vector<std::pair<int, int>> bands;
  int changed = 0;
  // A changed row is taken into prev as soon as it is found, while it is still in cache; the
  // unchanged rows a band takes along are equal already, so prev ends as if whole bands were
  // copied.
  for (int y = 0; y < g.H; y++) {
    if (std::memcmp(img.Row(y), prevRow(y), rowBytes) == 0) continue;
    std::memcpy(prevRow(y), img.Row(y), rowBytes);
    changed++;
    if (!bands.empty() && y - bands.back().second < 16)
      bands.back().second = y + 1;
    else
      bands.emplace_back(y, y + 1);
  }
  if (changed == 0) return;
  bool full = mostlyChanged(changed, g.H);
  if (pan) {
    if (full) {
      shrink(img, {0, 0, g.PW, g.PH});
      (void)fb->FullUpdate();
      return;
    }
    for (auto [a, b] : bands) part(img, pan->Rect({0, a, g.W, b}));
    return;
  }
  for (auto [a, b] : bands) convert(img, a, b);
  if (full) {
    (void)fb->FullUpdate();
    return;
  }
  for (auto [a, b] : bands) (void)fb->PartialUpdate(0, a, g.W, b - a);
}

bool fbDisplay::unchanged(const base::Image& img, int y, int a, int b) {
  if (a >= b) return true;
  size_t off = static_cast<size_t>(a) * 4;
  return std::memcmp(img.Row(y) + off, prevRow(y) + off, static_cast<size_t>(b - a) * 4) == 0;
}

void fbDisplay::narrow(const base::Image& img, int y0, int y1, int& x0, int& x1) {
  // One block compare settles most rows; pixel by pixel only where a row does differ.
  auto differs = [&](int y, int a, int b) { return !unchanged(img, y, a, b); };
  // Each row only needs looking at outside the columns already found to differ.
  int lo = x1, hi = x0;
  for (int y = y0; y < y1; y++) {
    if (differs(y, x0, lo))
      for (int x = x0; x < lo; x++)
        if (differs(y, x, x + 1)) {
          lo = x;
          break;
        }
    if (differs(y, std::max(hi, lo), x1))
      for (int x = x1; x-- > std::max(hi, lo);)
        if (differs(y, x, x + 1)) {
          hi = x + 1;
          break;
        }
  }
  if (lo < hi) x0 = lo, x1 = hi;
}

void fbDisplay::PresentRect(const base::Image& img, const ui::Rect& rect) {
  if (!prev) {
    Present(img);
    return;
  }
  auto start = clock::now();
  if (!sizeMatches(img) || !fits(fb)) return;
  const auto& g = ui::Geom();
  int x0 = std::max(std::min(rect.X0, rect.X1), 0), x1 = std::min(std::max(rect.X0, rect.X1), g.W);
  int y0 = std::max(std::min(rect.Y0, rect.Y1), 0), y1 = std::min(std::max(rect.Y0, rect.Y1), g.H);
  if (x0 >= x1 || y0 >= y1) return;
  auto same = [&](int y) { return unchanged(img, y, x0, x1); };
  while (y0 < y1 && same(y0)) y0++;
  while (y1 > y0 && same(y1 - 1)) y1--;
  if (y0 >= y1) return;
  // Only the columns that changed are sent: a typed letter changes a glyph or two of its line.
  narrow(img, y0, y1, x0, x1);
  size_t off = static_cast<size_t>(x0) * 4, n = static_cast<size_t>(x1 - x0) * 4;
  if (pan) {
    for (int y = y0; y < y1; y++) std::memcpy(prevRow(y) + off, img.Row(y) + off, n);
    ui::Rect p = pan->Rect({x0, y0, x1, y1});
    part(img, p);
    timingLog().rect(p.X0, p.Y0, p.X1, p.Y1, clock::now() - start);
    return;
  }
  // The frame buffer holds what prev holds, so a row equal to prev is right there already (a
  // band often keeps the white rows between its lines). A changed row is converted as soon as it
  // is taken into prev, while it is still in cache. The update still covers the whole span.
  for (int y = y0; y < y1; y++) {
    if (y != y0 && y != y1 - 1 && same(y)) continue;
    std::memcpy(prevRow(y) + off, img.Row(y) + off, n);
    ui::toRGB565(img.Row(y) + off, fb->Shm.data() + (static_cast<size_t>(y) * g.W + x0) * 2,
                 x1 - x0);
  }
  (void)fb->PartialUpdate(x0, y0, x1 - x0, y1 - y0);
  timingLog().rect(x0, y0, x1, y1, clock::now() - start);
}

void closeDisplay(absl::Mutex& appLock, qtfb::Client& fb) {
  absl::MutexLock lock(&appLock);
  fb.Close();
}

}  // namespace tolvane
