// Scaling pictures to fit a box; the resampling itself is base's.
#include <algorithm>

#include "base/scale.h"
#include "ui/ui.h"

namespace ui {

base::Image Fit(const base::Image& pic, Rect src, int mw, int mh) {
  int w = std::max(src.X1 - src.X0, 1), h = std::max(src.Y1 - src.Y0, 1);
  mw = std::max(mw, 1), mh = std::max(mh, 1);
  long ow = mw, oh = static_cast<long>(mw) * h / w;
  if (oh > mh) oh = mh, ow = static_cast<long>(mh) * w / h;
  ow = std::max(ow, 1L), oh = std::max(oh, 1L);
  return Scale(pic, src, static_cast<int>(ow), static_cast<int>(oh));
}

base::Image Scale(const base::Image& pic, Rect src, int ow, int oh) {
  return base::Scale(pic, {src.X0, src.Y0, src.X1, src.Y1}, ow, oh);
}

}  // namespace ui
