// The one RGBA image type, shared by the renderer, the application, the PDF writer and the
// presenter: 8-bit red, green, blue and alpha per pixel, rows of `stride` bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace base {

struct Color {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Color&) const = default;
};

struct Image {
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes per row, at least width * 4
  std::vector<uint8_t> pix;

  // A new image of w x h pixels, all transparent black (zero bytes).
  static Image New(int w, int h);
  // A new image of w x h pixels filled with c.
  static Image Filled(int w, int h, Color c);

  bool Empty() const { return width <= 0 || height <= 0; }
  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  uint8_t* Row(int y) { return pix.data() + static_cast<size_t>(y) * stride; }
  const uint8_t* Row(int y) const { return pix.data() + static_cast<size_t>(y) * stride; }
  // Reading or writing outside the image is ignored (At returns transparent black).
  Color At(int x, int y) const;
  void Set(int x, int y, Color c);
};

}  // namespace base
