// Shrinking a picture while it is decoded: rows arrive one at a time, top to bottom, and each
// block of fx x fy source pixels becomes one pixel, so the whole picture is never held.
#pragma once

#include <cstdint>
#include <vector>

#include "base/image.h"

namespace store {

// The largest whole factor by which size may shrink and stay at least min (0: no shrinking).
int shrinkFactor(int size, int min);

// rowShrinker averages blocks of fx x fy pixels of an RGBA picture into one, weighting colour by
// alpha so that transparent pixels lend no colour to their neighbours. Blocks at the right and
// bottom edges may be smaller. The result is ceil(srcW / fx) x ceil(srcH / fy).
class rowShrinker {
 public:
  rowShrinker(int srcW, int srcH, int fx, int fy);
  // Adds the next source row: srcW RGBA pixels. Rows beyond srcH are ignored.
  void Add(const uint8_t* row);
  // The shrunk picture; rows never added stay transparent.
  base::Image Take();

 private:
  void flush();
  int srcW_, srcH_, fx_, fy_;
  int inBand_ = 0;  // source rows summed into sums_ so far
  int rows_ = 0;    // source rows added
  std::vector<uint64_t> sums_;  // per output column: red, green and blue times alpha, and alpha
  base::Image out_;
};

}  // namespace store
