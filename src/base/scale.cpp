// Resampling with a Catmull-Rom kernel: two passes, along rows into floats, then down columns.
#include "base/scale.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace base {
namespace {

double catmullRom(double x) {
  x = std::fabs(x);
  if (x < 1) return (1.5 * x - 2.5) * x * x + 1;
  if (x < 2) return ((-0.5 * x + 2.5) * x - 4) * x + 2;
  return 0;
}

// Source indexes and weights for each destination position along one axis. When shrinking, the
// kernel is widened by the scale so every source pixel contributes.
struct Taps {
  std::vector<int> first, count;
  std::vector<float> w;  // count[i] weights per position, laid out one after another
};

Taps taps(int dst, int src) {
  Taps t;
  double scale = static_cast<double>(src) / dst;
  double widen = std::max(scale, 1.0);
  double support = 2 * widen;
  for (int d = 0; d < dst; ++d) {
    double center = (d + 0.5) * scale - 0.5;
    int lo = std::max(0, static_cast<int>(std::ceil(center - support)));
    int hi = std::min(src - 1, static_cast<int>(std::floor(center + support)));
    t.first.push_back(lo);
    t.count.push_back(hi - lo + 1);
    double sum = 0;
    size_t at = t.w.size();
    for (int s = lo; s <= hi; ++s) {
      double k = catmullRom((s - center) / widen);
      t.w.push_back(static_cast<float>(k));
      sum += k;
    }
    if (sum != 0)
      for (size_t i = at; i < t.w.size(); ++i) t.w[i] = static_cast<float>(t.w[i] / sum);
  }
  return t;
}

}  // namespace

Image Scale(const Image& pic, Area src, int ow, int oh) {
  Image out = Image::New(std::max(ow, 1), std::max(oh, 1));
  // Only the part of the source rectangle inside the picture can be read.
  Area s{std::max(src.X0, 0), std::max(src.Y0, 0), std::min(src.X1, pic.width), std::min(src.Y1, pic.height)};
  if (s.X0 >= s.X1 || s.Y0 >= s.Y1) return out;
  int sw = s.X1 - s.X0, sh = s.Y1 - s.Y0;
  Taps tx = taps(out.width, sw), ty = taps(out.height, sh);
  // Horizontal pass into floats, one row per source row.
  std::vector<float> mid(static_cast<size_t>(out.width) * sh * 4);
  for (int y = 0; y < sh; ++y) {
    const uint8_t* row = pic.Row(s.Y0 + y) + static_cast<size_t>(s.X0) * 4;
    size_t wi = 0;
    for (int x = 0; x < out.width; ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (int k = 0; k < tx.count[x]; ++k, ++wi) {
        const uint8_t* p = row + static_cast<size_t>(tx.first[x] + k) * 4;
        for (int c = 0; c < 4; ++c) acc[c] += tx.w[wi] * p[c];
      }
      float* m = &mid[(static_cast<size_t>(y) * out.width + x) * 4];
      for (int c = 0; c < 4; ++c) m[c] = acc[c];
    }
  }
  size_t wi = 0;
  for (int y = 0; y < out.height; ++y) {
    uint8_t* dst = out.Row(y);
    size_t w0 = wi;
    for (int x = 0; x < out.width; ++x) {
      float acc[4] = {0, 0, 0, 0};
      wi = w0;
      for (int k = 0; k < ty.count[y]; ++k, ++wi) {
        const float* m = &mid[(static_cast<size_t>(ty.first[y] + k) * out.width + x) * 4];
        for (int c = 0; c < 4; ++c) acc[c] += ty.w[wi] * m[c];
      }
      for (int c = 0; c < 4; ++c) dst[x * 4 + c] = static_cast<uint8_t>(std::clamp(std::lround(acc[c]), 0L, 255L));
    }
  }
  return out;
}

}  // namespace base
