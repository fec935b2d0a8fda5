// PNG files for the desktop tools and the tests: the screens gallery and the simulator's frames.
// The program itself never writes one of these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/error.h"
#include "base/image.h"

namespace pngio {

// 8-bit pixels in rows of stride bytes: three bytes (RGB) or four (RGBA) per pixel.
struct Pixels {
  const uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  size_t stride = 0;
  int channels = 4;
};

// The bytes of a PNG file of the pixels, compressed for speed rather than size.
base::Result<std::string> Encode(const Pixels& p);
// An RGBA image as a PNG file at path, written whole.
base::Status Write(const std::string& path, const base::Image& img);

}  // namespace pngio
