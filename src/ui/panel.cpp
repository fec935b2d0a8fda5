#include "ui/panel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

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
// row becomes an upright column). It goes in tiles of 32 rows by 128 columns: each tile's rows
// are converted in order into a small buffer, then written out column by column, so that the
// pixels bound for one upright row leave together.
void turnedCopy(const Geometry& g, const base::Image& img, int x0, int y0, int x1, int y1,
                uint8_t* fb) {
  constexpr int kRows = 32, kCols = 128;
  uint16_t tile[kRows][kCols];
  for (int ys = y0; ys < y1; ys += kRows) {
    int ye = std::min(ys + kRows, y1);
    for (int xs = x0; xs < x1; xs += kCols) {
      int xe = std::min(xs + kCols, x1);
      for (int y = ys; y < ye; y++)
        toRGB565(img.Row(y) + xs * 4, reinterpret_cast<uint8_t*>(tile[y - ys]), xe - xs);
      for (int x = xs; x < xe; x++) {
        int64_t start, step;
        destination(g, x, ys, &start, &step);
        // Along a panel column the upright pixels are neighbours: one to the left in rotation
        // 1, one to the right in rotation 2.
        uint8_t* d = fb + start * 2;
        int64_t along = g.r == 1 ? -2 : 2;
        for (int y = 0; y < ye - ys; y++, d += along) std::memcpy(d, &tile[y][x - xs], 2);
      }
    }
  }
}

// hTable is the column taps of one rectangle in the form the across pass reads: byte offsets of
// the three source pixels (an entry of weight 0 points at the first one, a valid pixel that adds
// nothing), and for the vector path the weights laid out against four neighbouring pixels:
// lo = (w0 x4, w1 x4) and hi = (w2 x4, 0 x4). near says the taps are neighbours i, i+1, i+2 with
// i+3 still inside the row, so one 16-byte load reaches them all.
struct hTable {
  int n = 0;
  std::vector<int32_t> off[3];
  std::vector<uint16_t> w[3];
  std::vector<uint16_t> lo, hi;
  std::vector<uint8_t> near;

  hTable(const std::vector<tap>& xs, int from, int to, int width) : n(to - from) {
    for (int e = 0; e < 3; e++) {
      off[e].resize(static_cast<size_t>(n));
      w[e].resize(static_cast<size_t>(n));
    }
    lo.resize(static_cast<size_t>(n) * 8);
    hi.resize(static_cast<size_t>(n) * 8);
    near.resize(static_cast<size_t>(n));
    for (int k = 0; k < n; k++) {
      const tap& t = xs[from + k];
      bool consecutive = t.i[0] + 3 < width;
      for (int e = 0; e < 3; e++) {
        off[e][k] = (t.w[e] ? t.i[e] : t.i[0]) * 4;
        w[e][k] = static_cast<uint16_t>(t.w[e]);
        if (t.w[e] && t.i[e] != t.i[0] + e) consecutive = false;
      }
      near[k] = consecutive;
      for (int c = 0; c < 4; c++) {
        lo[k * 8 + c] = w[0][k];
        lo[k * 8 + 4 + c] = w[1][k];
        hi[k * 8 + c] = w[2][k];
        hi[k * 8 + 4 + c] = 0;
      }
    }
  }
};

// horizontal resamples one source row across: four 16-bit sums a panel column (red, green, blue
// and alpha), each the column tap's weights times source bytes. Weights add up to 256, so a sum
// never passes 65280 and 16-bit lanes hold it exactly.
void horizontal(const hTable& t, const uint8_t* src, uint16_t* out) {
  for (int k = 0; k < t.n; k++) {
#if defined(__SSE2__)
    if (t.near[k]) {
      const __m128i zero = _mm_setzero_si128();
      __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + t.off[0][k]));
      __m128i s = _mm_add_epi16(
          _mm_mullo_epi16(_mm_unpacklo_epi8(px, zero),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(&t.lo[k * 8]))),
          _mm_mullo_epi16(_mm_unpackhi_epi8(px, zero),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(&t.hi[k * 8]))));
      s = _mm_add_epi16(s, _mm_srli_si128(s, 8));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k * 4), s);
      continue;
    }
#elif defined(__ARM_NEON)
    // The same on the tablet: widen the four pixels, multiply-add against both weight
    // vectors, then fold the two halves.
    if (t.near[k]) {
      uint8x16_t px = vld1q_u8(src + t.off[0][k]);
      uint16x8_t s = vmulq_u16(vmovl_u8(vget_low_u8(px)), vld1q_u16(&t.lo[k * 8]));
      s = vmlaq_u16(s, vmovl_u8(vget_high_u8(px)), vld1q_u16(&t.hi[k * 8]));
      vst1_u16(out + k * 4, vadd_u16(vget_low_u16(s), vget_high_u16(s)));
      continue;
    }
#endif
    const uint8_t* p0 = src + t.off[0][k];
    const uint8_t* p1 = src + t.off[1][k];
    const uint8_t* p2 = src + t.off[2][k];
    for (int c = 0; c < 4; c++)
      out[k * 4 + c] =
          static_cast<uint16_t>(t.w[0][k] * p0[c] + t.w[1][k] * p1[c] + t.w[2][k] * p2[c]);
  }
}

// rowCache keeps the last few source rows resampled across; panel rows walk down the source, so
// each source row is resampled once for the two or three panel rows that use it.
struct rowCache {
  static constexpr int kRows = 4;
  int tag[kRows] = {-1, -1, -1, -1};
  std::vector<uint16_t> rows[kRows];

  const uint16_t* get(const hTable& t, const base::Image& img, int row) {
    int slot = row % kRows;
    if (tag[slot] != row) {
      rows[slot].resize(static_cast<size_t>(t.n) * 4);
      horizontal(t, img.Row(row), rows[slot].data());
      tag[slot] = row;
    }
    return rows[slot].data();
  }
};

// vertical mixes the resampled source rows of one panel row into RGBA bytes: each byte is
// (sum of row weight x 16-bit sum) >> 16. With each 16-bit sum split into its high and low bytes,
// (256 A + B) >> 16 equals (A + (B >> 8)) >> 8, and A and B (weights times bytes, the weights
// adding up to 256) each fit in 16 bits, so the vector path never needs 32-bit lanes.
void vertical(const tap& ty, const uint16_t* const rows[3], int n, uint8_t* rgba) {
  int k = 0, lanes = n * 4;
  int used = ty.w[2] ? 3 : ty.w[1] ? 2 : 1;
#if defined(__SSE2__)
  const __m128i lowByte = _mm_set1_epi16(0xFF);
  __m128i w[3];
  for (int a = 0; a < 3; a++) w[a] = _mm_set1_epi16(static_cast<int16_t>(ty.w[a]));
  for (; k + 8 <= lanes; k += 8) {
    __m128i hiSum = _mm_setzero_si128(), loSum = _mm_setzero_si128();
    for (int a = 0; a < used; a++) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[a] + k));
      hiSum = _mm_add_epi16(hiSum, _mm_mullo_epi16(_mm_srli_epi16(v, 8), w[a]));
      loSum = _mm_add_epi16(loSum, _mm_mullo_epi16(_mm_and_si128(v, lowByte), w[a]));
    }
    __m128i r = _mm_srli_epi16(_mm_add_epi16(hiSum, _mm_srli_epi16(loSum, 8)), 8);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(rgba + k), _mm_packus_epi16(r, r));
  }
#elif defined(__ARM_NEON)
  const uint16x8_t lowByte = vdupq_n_u16(0xFF);
  uint16x8_t w[3];
  for (int a = 0; a < 3; a++) w[a] = vdupq_n_u16(static_cast<uint16_t>(ty.w[a]));
  for (; k + 8 <= lanes; k += 8) {
    uint16x8_t hiSum = vdupq_n_u16(0), loSum = vdupq_n_u16(0);
    for (int a = 0; a < used; a++) {
      uint16x8_t v = vld1q_u16(rows[a] + k);
      hiSum = vmlaq_u16(hiSum, vshrq_n_u16(v, 8), w[a]);
      loSum = vmlaq_u16(loSum, vandq_u16(v, lowByte), w[a]);
    }
    // Each lane is at most 255 here, so the narrowing keeps it whole.
    uint16x8_t r = vshrq_n_u16(vaddq_u16(hiSum, vshrq_n_u16(loSum, 8)), 8);
    vst1_u8(rgba + k, vmovn_u16(r));
  }
#endif
  for (; k < lanes; k++) {
    uint32_t v = 0;
    for (int a = 0; a < used; a++) v += static_cast<uint32_t>(ty.w[a]) * rows[a][k];
    rgba[k] = static_cast<uint8_t>(v >> 16);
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
  std::optional<hTable> across;
  std::vector<uint8_t> mixed;
  if (resample) {
    across.emplace(xs, x0, x1, g.W);
    mixed.resize(static_cast<size_t>(n) * 4);
  }
  for (int y = y0; y < y1; y++) {
    int64_t start, step;
    destination(g, x0, y, &start, &step);
    uint8_t* out = step == 1 ? fb.data() + start * 2 : row.data();
    if (!resample) {
      toRGB565(img.Row(y) + x0 * 4, out, n);
    } else {
      const tap& ty = ys[y];
      const uint16_t* rows[3];
      for (int a = 0; a < 3; a++) rows[a] = cache.get(*across, img, ty.w[a] ? ty.i[a] : ty.i[0]);
      vertical(ty, rows, n, mixed.data());
      toRGB565(mixed.data(), out, n);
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
