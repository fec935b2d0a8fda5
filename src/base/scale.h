// Resampling RGBA pictures with a Catmull-Rom kernel: the article's pictures fitted to the page,
// and the pictures of mail shrunk to the size they are stored at.
#pragma once

#include "base/image.h"

namespace base {

// A part of a picture: columns X0 up to X1 and rows Y0 up to Y1, the ends left out.
struct Area {
  int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
};

// The part src of pic scaled to exactly w x h (at least 1 x 1). Only what lies inside the picture
// is read; a part with nothing of it gives a transparent image. When shrinking, the kernel is
// widened by the scale so that every source pixel counts.
Image Scale(const Image& pic, Area src, int w, int h);

}  // namespace base
