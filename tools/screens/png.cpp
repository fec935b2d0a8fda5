// PNG output through libpng's simplified API.
#include "png.h"

#include <png.h>

#include <cstring>

namespace screens {

// Writes the pixels as 8-bit RGBA rows, img.stride bytes apart; on failure it returns libpng's
// message after the path.
base::Status WritePNG(const std::string& path, const base::Image& img) {
  png_image pi;
  // The simplified API expects the structure zeroed, with opaque null, before a write.
  std::memset(&pi, 0, sizeof pi);
  pi.version = PNG_IMAGE_VERSION;
  pi.width = static_cast<png_uint_32>(img.width);
  pi.height = static_cast<png_uint_32>(img.height);
  pi.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&pi, path.c_str(), 0, img.pix.data(), img.stride, nullptr)) {
    std::string msg = pi.message;
    png_image_free(&pi);
    return base::Fail("write " + path + ": " + msg);
  }
  return base::Ok();
}

}  // namespace screens
