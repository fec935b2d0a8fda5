#include "ui/panel.h"

#include <algorithm>
#include <cmath>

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

// The conversion runs in blocks of 16 pixels, a fixed trip count that the compiler vectorises
// even at -O2; the tail goes pixel by pixel.
void toRGB565(const uint8_t* rgba, uint8_t* out, int n) {
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    uint16_t v[16];
    for (int k = 0; k < 16; k++) {
      const uint8_t* p = rgba + (i + k) * 4;
      v[k] = static_cast<uint16_t>((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3);
    }
    for (int k = 0; k < 16; k++) {
      out[(i + k) * 2] = static_cast<uint8_t>(v[k]);
      out[(i + k) * 2 + 1] = static_cast<uint8_t>(v[k] >> 8);
    }
  }
  for (; i < n; i++) {
    const uint8_t* p = rgba + i * 4;
    uint16_t v = static_cast<uint16_t>((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3);
    out[i * 2] = static_cast<uint8_t>(v);
    out[i * 2 + 1] = static_cast<uint8_t>(v >> 8);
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

// columnSums is the vertical half of the resampling: for one panel row, the weighted sums of the
// source rows over buffer columns [c0, c1), four bytes a pixel (alpha along, for regular loops).
void columnSums(const base::Image& img, const tap& ty, int c0, int c1, uint32_t* acc) {
  size_t n = static_cast<size_t>(c1 - c0) * 4;
  const uint8_t* r0 = img.Row(ty.i[0]) + c0 * 4;
  uint32_t w0 = static_cast<uint32_t>(ty.w[0]);
  for (size_t k = 0; k < n; k++) acc[k] = w0 * r0[k];
  for (int a = 1; a < 3; a++) {
    if (ty.w[a] == 0) continue;
    const uint8_t* r = img.Row(ty.i[a]) + c0 * 4;
    uint32_t w = static_cast<uint32_t>(ty.w[a]);
    for (size_t k = 0; k < n; k++) acc[k] += w * r[k];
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
  if (!resample) {
    for (int y = y0; y < y1; y++) {
      int64_t start, step;
      destination(g, x0, y, &start, &step);
      if (step == 1) {
        toRGB565(img.Row(y) + x0 * 4, fb.data() + start * 2, n);
      } else {
        toRGB565(img.Row(y) + x0 * 4, row.data(), n);
        scatter(row.data(), n, fb.data(), start, step);
      }
    }
    return;
  }
  // Buffer columns that the rectangle's column taps reach.
  int c0 = xs[x0].i[0], c1 = c0 + 1;
  for (int x = x0; x < x1; x++)
    for (int b = 0; b < 3; b++)
      if (xs[x].w[b] != 0) c1 = std::max(c1, xs[x].i[b] + 1);
  std::vector<uint32_t> acc(static_cast<size_t>(c1 - c0) * 4);
  for (int y = y0; y < y1; y++) {
    columnSums(img, ys[y], c0, c1, acc.data());
    for (int x = x0; x < x1; x++) {
      const tap& tx = xs[x];
      uint32_t s[3] = {0, 0, 0};
      for (int b = 0; b < 3; b++) {
        if (tx.w[b] == 0) continue;
        const uint32_t* p = acc.data() + (tx.i[b] - c0) * 4;
        for (int c = 0; c < 3; c++) s[c] += static_cast<uint32_t>(tx.w[b]) * p[c];
      }
      uint32_t r = s[0] >> 16, gr = s[1] >> 16, bl = s[2] >> 16;
      auto v = static_cast<uint16_t>((r >> 3) << 11 | (gr >> 2) << 5 | bl >> 3);
      row[(x - x0) * 2] = static_cast<uint8_t>(v);
      row[(x - x0) * 2 + 1] = static_cast<uint8_t>(v >> 8);
    }
    int64_t start, step;
    destination(g, x0, y, &start, &step);
    scatter(row.data(), n, fb.data(), start, step);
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
