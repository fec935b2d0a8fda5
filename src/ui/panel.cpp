#include "ui/panel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ui {

std::vector<tap> taps(int n, int s) {
  std::vector<tap> out(static_cast<size_t>(std::max(n, 0)));
  if (n <= 0 || s <= 0) return out;
  double q = static_cast<double>(s) / n;
  for (int k = 0; k < n; k++) {
    tap& t = out[k];
    double lo = k * q, hi = (k + 1) * q;
    int filled = 0, best = 0, sum = 0;
    for (int j = static_cast<int>(lo); j < hi && filled < 3; j++) {
      double overlap = std::min(hi, j + 1.0) - std::max(lo, static_cast<double>(j));
      if (overlap <= 1e-9) continue;
      t.i[filled] = std::min(j, s - 1);
      t.w[filled] = static_cast<int32_t>(overlap / q * 256 + 0.5);
      if (t.w[filled] > t.w[best]) best = filled;
      sum += t.w[filled];
      filled++;
    }
    t.w[best] += 256 - sum;
  }
  return out;
}

namespace {

// pack565 converts one pixel read as a little-endian 32-bit word (red in the low byte).
inline uint16_t pack565(uint32_t p) {
  return static_cast<uint16_t>((p & 0xF8) << 8 | (p & 0xFC00) >> 5 | (p & 0xF80000) >> 19);
}

}  // namespace

// Blocks of 16 pixels, a fixed trip count that the compiler turns into vector code even at -O2
// (plain shifts and masks on 32-bit words); the tail goes pixel by pixel.
void toRGB565(const uint8_t* rgba, uint8_t* out, int n) {
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    uint32_t p[16];
    uint16_t v[16];
    std::memcpy(p, rgba + static_cast<size_t>(i) * 4, sizeof p);
    for (int k = 0; k < 16; k++) v[k] = pack565(p[k]);
    std::memcpy(out + static_cast<size_t>(i) * 2, v, sizeof v);
  }
  for (; i < n; i++) {
    uint32_t p;
    std::memcpy(&p, rgba + static_cast<size_t>(i) * 4, 4);
    uint16_t v = pack565(p);
    std::memcpy(out + static_cast<size_t>(i) * 2, &v, 2);
  }
}

Panel NewPanel() {
  const Geometry& g = Geom();
  return Panel{taps(g.PW, g.W), taps(g.PH, g.H)};
}

std::array<uint8_t, 3> Panel::at(const uint8_t* pix, int stride, int x, int y) const {
  const tap& ty = ys[y];
  const tap& tx = xs[x];
  uint32_t total[3] = {0, 0, 0};
  for (int a = 0; a < 3; a++) {
    if (ty.w[a] == 0) continue;
    const uint8_t* row = pix + static_cast<size_t>(ty.i[a]) * stride;
    uint32_t sum[3] = {0, 0, 0};
    for (int b = 0; b < 3; b++) {
      if (tx.w[b] == 0) continue;
      const uint8_t* p = row + tx.i[b] * 4;
      for (int c = 0; c < 3; c++) sum[c] += tx.w[b] * p[c];
    }
    for (int c = 0; c < 3; c++) total[c] += ty.w[a] * sum[c];
  }
  return {static_cast<uint8_t>(total[0] >> 16), static_cast<uint8_t>(total[1] >> 16),
          static_cast<uint8_t>(total[2] >> 16)};
}

namespace {

// Where panel row y's pixels, from column x0 on, go in the upright frame buffer: a start index
// and the step between neighbours, in pixels.
void destination(const Geometry& g, int x0, int y, int64_t* start, int64_t* step) {
  switch (g.r) {
    case 1: *start = int64_t{x0} * g.NW + (g.NW - 1 - y), *step = g.NW; break;
    case 2: *start = int64_t{g.NH - 1 - x0} * g.NW + y, *step = -g.NW; break;
    case 3: *start = int64_t{g.NH - 1 - y} * g.NW + (g.NW - 1 - x0), *step = -1; break;
    default: *start = int64_t{y} * g.NW + x0, *step = 1;
  }
}

// scatter writes a row of RGB565 pixels (2 bytes each) along the destination.
void scatter(const uint8_t* row, int n, uint8_t* fb, int64_t start, int64_t step) {
  if (step == 1) {
    std::copy(row, row + 2 * n, fb + start * 2);
    return;
  }
  for (int k = 0; k < n; k++) {
    uint8_t* d = fb + (start + k * step) * 2;
    d[0] = row[2 * k];
    d[1] = row[2 * k + 1];
  }
}

// turnedCopy converts without resampling into a turned panel (rotations 1 and 2, where a panel
// row becomes an upright column). It goes in strips of 16 rows so that the 16 pixels bound for
// one upright row are written together instead of one cache line per pixel.
void turnedCopy(const Geometry& g, const base::Image& img, int x0, int y0, int x1, int y1,
                uint8_t* fb) {
  constexpr int kStrip = 16;
  for (int ys = y0; ys < y1; ys += kStrip) {
    int ye = std::min(ys + kStrip, y1);
    for (int x = x0; x < x1; x++) {
      for (int y = ys; y < ye; y++) {
        uint32_t p;
        std::memcpy(&p, img.Row(y) + x * 4, 4);
        int64_t start, step;
        destination(g, x, y, &start, &step);
        uint16_t v = pack565(p);
        std::memcpy(fb + start * 2, &v, 2);
      }
    }
  }
}

// hrow is one source row resampled across: four 16-bit sums a panel column (red, green, blue and
// alpha), each the column tap's weights times source bytes. Weights add up to 256, so a sum never
// passes 65280.
void horizontal(const std::vector<tap>& xs, const uint8_t* src, int x0, int x1, uint16_t* out) {
  for (int x = x0; x < x1; x++) {
    const tap& t = xs[x];
    // Entries of weight 0 point at the first one, a valid pixel that adds nothing.
    const uint8_t* p0 = src + t.i[0] * 4;
    const uint8_t* p1 = src + (t.w[1] ? t.i[1] : t.i[0]) * 4;
    const uint8_t* p2 = src + (t.w[2] ? t.i[2] : t.i[0]) * 4;
    auto w0 = static_cast<uint16_t>(t.w[0]), w1 = static_cast<uint16_t>(t.w[1]),
         w2 = static_cast<uint16_t>(t.w[2]);
    uint16_t* o = out + (x - x0) * 4;
    for (int c = 0; c < 4; c++)
      o[c] = static_cast<uint16_t>(w0 * p0[c] + w1 * p1[c] + w2 * p2[c]);
  }
}

// rowCache keeps the last few source rows resampled across; panel rows walk down the source, so
// each source row is resampled once for the two or three panel rows that use it.
struct rowCache {
  static constexpr int kRows = 4;
  int tag[kRows] = {-1, -1, -1, -1};
  std::vector<uint16_t> rows[kRows];

  const uint16_t* get(const std::vector<tap>& xs, const base::Image& img, int row, int x0, int x1) {
    int slot = row % kRows;
    if (tag[slot] != row) {
      rows[slot].resize(static_cast<size_t>(x1 - x0) * 4);
      horizontal(xs, img.Row(row), x0, x1, rows[slot].data());
      tag[slot] = row;
    }
    return rows[slot].data();
  }
};

// vertical mixes the resampled source rows of one panel row and packs the result as RGB565.
// The sums reach 256 x 65280, so they are kept in 32 bits; blocks of 16 keep the loop regular.
void vertical(const tap& ty, const uint16_t* const rows[3], int n, uint8_t* out) {
  uint32_t w[3] = {static_cast<uint32_t>(ty.w[0]), static_cast<uint32_t>(ty.w[1]),
                   static_cast<uint32_t>(ty.w[2])};
  for (int x = 0; x < n; x++) {
    uint32_t c[3];
    for (int k = 0; k < 3; k++)
      c[k] = (w[0] * rows[0][x * 4 + k] + w[1] * rows[1][x * 4 + k] + w[2] * rows[2][x * 4 + k]) >>
             16;
    auto v = static_cast<uint16_t>((c[0] >> 3) << 11 | (c[1] >> 2) << 5 | c[2] >> 3);
    std::memcpy(out + x * 2, &v, 2);
  }
}

}  // namespace

void Panel::RGB565(const base::Image& img, const ui::Rect& rc, std::span<uint8_t> fb) const {
  const Geometry& g = Geom();
  int x0 = std::max(rc.X0, 0), y0 = std::max(rc.Y0, 0);
  int x1 = std::min({rc.X1, g.PW, static_cast<int>(xs.size())});
  int y1 = std::min({rc.Y1, g.PH, static_cast<int>(ys.size())});
  if (x0 >= x1 || y0 >= y1) return;
  if (fb.size() < static_cast<size_t>(g.NW) * g.NH * 2) return;
  if (img.width < g.W || img.height < g.H) return;
  int n = x1 - x0;
  std::vector<uint8_t> row(static_cast<size_t>(n) * 2);
  bool resample = g.PW != g.W || g.PH != g.H;
  if (!resample && (g.r == 1 || g.r == 2)) {
    turnedCopy(g, img, x0, y0, x1, y1, fb.data());
    return;
  }
  rowCache cache;
  for (int y = y0; y < y1; y++) {
    int64_t start, step;
    destination(g, x0, y, &start, &step);
    uint8_t* out = step == 1 ? fb.data() + start * 2 : row.data();
    if (!resample) {
      toRGB565(img.Row(y) + x0 * 4, out, n);
    } else {
      const tap& ty = ys[y];
      const uint16_t* rows[3];
      for (int a = 0; a < 3; a++)
        rows[a] = cache.get(xs, img, ty.w[a] ? ty.i[a] : ty.i[0], x0, x1);
      vertical(ty, rows, n, out);
    }
    if (step != 1) scatter(row.data(), n, fb.data(), start, step);
  }
}

ui::Rect Panel::Rect(const ui::Rect& b) const {
  const Geometry& g = Geom();
  ui::Rect r = b;
  if (g.PW != g.W || g.PH != g.H) {
    int ax = b.X0 * g.PW / g.W - 1, ay = b.Y0 * g.PH / g.H - 1;
    int bx = (b.X1 * g.PW + g.W - 1) / g.W + 1, by = (b.Y1 * g.PH + g.H - 1) / g.H + 1;
    r = {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
  }
  r.X0 = std::clamp(r.X0, 0, g.PW);
  r.X1 = std::clamp(r.X1, 0, g.PW);
  r.Y0 = std::clamp(r.Y0, 0, g.PH);
  r.Y1 = std::clamp(r.Y1, 0, g.PH);
  return r;
}

}  // namespace ui
