/*
 * Builds and reads an Image's pixels. New clamps negative sizes to zero and zero-fills a packed
 * buffer where stride is width * 4. Filled writes the colour over every four bytes. At and Set
 * check Contains before Row(y) + x * 4 addresses a pixel.
 */
#include "base/image.h"

#include <algorithm>

namespace base {

Image Image::New(int w, int h) {
  Image img;
  // New(-3, 5) gives a 0 x 5 image with an empty buffer, which Empty reports.
  img.width = std::max(w, 0);
  img.height = std::max(h, 0);
  img.stride = img.width * 4;
  img.pix.assign(static_cast<size_t>(img.stride) * img.height, 0);
  return img;
}

Image Image::Filled(int w, int h, Color c) {
  Image img = New(w, h);
  for (size_t i = 0; i < img.pix.size(); i += 4) {
    img.pix[i] = c.r;
    img.pix[i + 1] = c.g;
    img.pix[i + 2] = c.b;
    img.pix[i + 3] = c.a;
  }
  return img;
}

Color Image::At(int x, int y) const {
  if (!Contains(x, y)) return Color{0, 0, 0, 0};
  const uint8_t* p = Row(y) + x * 4;
  return Color{p[0], p[1], p[2], p[3]};
}

void Image::Set(int x, int y, Color c) {
  if (!Contains(x, y)) return;
  uint8_t* p = Row(y) + x * 4;
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = c.a;
}

}  // namespace base
