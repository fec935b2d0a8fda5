#include "ui/panel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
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

// hTable is the column taps of one rectangle in the form the across pass reads: indexes (an entry
// of weight 0 points at the first one, a valid pixel that adds nothing) and 16-bit weights
// repeated for the four bytes of a pixel.
struct hTable {
  int x0 = 0, n = 0;
  std::vector<int32_t> i[3];
  std::vector<uint16_t> w[3];

  hTable(const std::vector<tap>& xs, int from, int to) : x0(from), n(to - from) {
    for (int e = 0; e < 3; e++) {
      i[e].resize(static_cast<size_t>(n));
      w[e].resize(static_cast<size_t>(n) * 4);
    }
    for (int k = 0; k < n; k++) {
      const tap& t = xs[from + k];
      for (int e = 0; e < 3; e++) {
        i[e][k] = (t.w[e] ? t.i[e] : t.i[0]) * 4;
        for (int c = 0; c < 4; c++) w[e][k * 4 + c] = static_cast<uint16_t>(t.w[e]);
      }
    }
  }
};

// horizontal resamples one source row across: four 16-bit sums a panel column (red, green, blue
// and alpha), each the column tap's weights times source bytes. Weights add up to 256, so a sum
// never passes 65280 and 16-bit lanes hold it exactly.
void horizontal(const hTable& t, const uint8_t* src, uint16_t* out) {
  int k = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  auto two = [&](const std::vector<int32_t>& idx, int at) {
    uint32_t a, b;
    std::memcpy(&a, src + idx[at], 4);
    std::memcpy(&b, src + idx[at + 1], 4);
    return _mm_unpacklo_epi8(_mm_set_epi32(0, 0, static_cast<int>(b), static_cast<int>(a)), zero);
  };
  for (; k + 2 <= t.n; k += 2) {
    __m128i s = _mm_mullo_epi16(two(t.i[0], k), _mm_loadu_si128(reinterpret_cast<const __m128i*>(&t.w[0][k * 4])));
    s = _mm_add_epi16(s, _mm_mullo_epi16(two(t.i[1], k), _mm_loadu_si128(reinterpret_cast<const __m128i*>(&t.w[1][k * 4]))));
    s = _mm_add_epi16(s, _mm_mullo_epi16(two(t.i[2], k), _mm_loadu_si128(reinterpret_cast<const __m128i*>(&t.w[2][k * 4]))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k * 4), s);
  }
#endif
  for (; k < t.n; k++) {
    const uint8_t* p0 = src + t.i[0][k];
    const uint8_t* p1 = src + t.i[1][k];
    const uint8_t* p2 = src + t.i[2][k];
    for (int c = 0; c < 4; c++)
      out[k * 4 + c] = static_cast<uint16_t>(t.w[0][k * 4] * p0[c] + t.w[1][k * 4] * p1[c] +
                                             t.w[2][k * 4] * p2[c]);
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

// vertical mixes the resampled source rows of one panel row into RGBA bytes: each byte is the
// row weights times the 16-bit sums, shifted right by 16. The sums need 32 bits.
void vertical(const tap& ty, const uint16_t* const rows[3], int n, uint8_t* rgba) {
  int k = 0, lanes = n * 4;
#if defined(__SSE2__)
  auto mul = [](__m128i v, __m128i w, __m128i* lo, __m128i* hi) {
    __m128i l = _mm_mullo_epi16(v, w), h = _mm_mulhi_epu16(v, w);
    *lo = _mm_add_epi32(*lo, _mm_unpacklo_epi16(l, h));
    *hi = _mm_add_epi32(*hi, _mm_unpackhi_epi16(l, h));
  };
  __m128i w[3];
  for (int a = 0; a < 3; a++) w[a] = _mm_set1_epi16(static_cast<int16_t>(ty.w[a]));
  for (; k + 8 <= lanes; k += 8) {
    __m128i lo = _mm_setzero_si128(), hi = _mm_setzero_si128();
    for (int a = 0; a < 3; a++)
      mul(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[a] + k)), w[a], &lo, &hi);
    __m128i p16 = _mm_packs_epi32(_mm_srli_epi32(lo, 16), _mm_srli_epi32(hi, 16));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(rgba + k), _mm_packus_epi16(p16, p16));
  }
#endif
  for (; k < lanes; k++) {
    uint32_t v = static_cast<uint32_t>(ty.w[0]) * rows[0][k] +
                 static_cast<uint32_t>(ty.w[1]) * rows[1][k] +
                 static_cast<uint32_t>(ty.w[2]) * rows[2][k];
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
    across.emplace(xs, x0, x1);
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
