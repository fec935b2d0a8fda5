/*
 * Shrinks an RGBA picture row by row into block averages. The constructor sizes the output and,
 * only when a factor exceeds 1, keeps per-column sums; Add folds each row into them and flushes
 * every finished band of fy rows into one output row; Take flushes a partial band and hands the
 * picture over.
 */
#include "store/shrink.h"

#include <algorithm>
#include <cstring>

namespace store {

int shrinkFactor(int size, int min) {
  // Example: size 1000 and min 300 give 3, and 1000 / 3 = 333 stays at least 300.
  if (min <= 0 || size <= min) return 1;
  return size / min;
}

rowShrinker::rowShrinker(int srcW, int srcH, int fx, int fy)
    : srcW_(srcW), srcH_(srcH), fx_(std::max(fx, 1)), fy_(std::max(fy, 1)) {
  out_ = base::Image::New((srcW + fx_ - 1) / fx_, (srcH + fy_ - 1) / fy_);
  // With both factors 1, sums_ stays empty and Add copies rows straight in.
  if (fx_ > 1 || fy_ > 1) sums_.assign(static_cast<size_t>(out_.width) * 4, 0);
}

void rowShrinker::Add(const uint8_t* row) {
  if (rows_ >= srcH_) return;
  rows_++;
  if (sums_.empty()) {  // no shrinking: the row is the picture's
    std::memcpy(out_.Row(rows_ - 1), row, static_cast<size_t>(srcW_) * 4);
    return;
  }
  uint64_t* s = sums_.data();
  for (int x0 = 0; x0 < srcW_; x0 += fx_, s += 4) {
    const uint8_t* p = row + static_cast<size_t>(x0) * 4;
    const int n = std::min(fx_, srcW_ - x0);
    uint64_t r = 0, g = 0, b = 0, a = 0;
    for (int i = 0; i < n; i++, p += 4) {
      r += p[0] * p[3];
      g += p[1] * p[3];
      b += p[2] * p[3];
      a += p[3];
    }
    s[0] += r, s[1] += g, s[2] += b, s[3] += a;
  }
  // The last source row flushes a band shorter than fy.
  if (++inBand_ == fy_ || rows_ == srcH_) flush();
}

void rowShrinker::flush() {
  if (inBand_ == 0) return;
  const int y = (rows_ - 1) / fy_;
  uint8_t* o = out_.Row(y);
  uint64_t* s = sums_.data();
  for (int x = 0; x < out_.width; x++, o += 4, s += 4) {
    // Edge blocks count fewer pixels: srcW 10, fx 4 and x 2 give 2 columns.
    const uint64_t n = static_cast<uint64_t>(std::min(fx_, srcW_ - x * fx_)) * inBand_;
    const uint64_t a = s[3];
    // A fully transparent block leaves its output pixel untouched.
    if (a > 0) {
      for (int c = 0; c < 3; c++) o[c] = static_cast<uint8_t>((s[c] + a / 2) / a);
      // Alpha is averaged over all n pixels, colour only over alpha.
      o[3] = static_cast<uint8_t>((a + n / 2) / n);
    }
    std::fill(s, s + 4, 0);
  }
  inBand_ = 0;
}

base::Image rowShrinker::Take() {
  if (!sums_.empty()) flush();
  return std::move(out_);
}

}  // namespace store
