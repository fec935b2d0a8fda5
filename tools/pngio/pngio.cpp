/*
 * Turns 8-bit RGB or RGBA pixel rows into PNG bytes with libpng's simplified write-to-memory API,
 * and saves a base::Image as such a file. Write checks that the image buffer covers stride times
 * height bytes, hands it to Encode as four-channel pixels, then writes the bytes whole.
 */
#include "pngio.h"

#include <png.h>

#include <climits>

#include "base/files.h"

namespace pngio {

base::Result<std::string> Encode(const Pixels& p) {
  // A row must hold at least width times channels bytes: 10 RGBA pixels need a stride of 40 or
  // more. The stride must also fit in the signed 32-bit value libpng takes.
  if (p.width <= 0 || p.height <= 0 || p.data == nullptr || (p.channels != 3 && p.channels != 4) ||
      p.stride < static_cast<size_t>(p.width) * p.channels || p.stride > INT_MAX) {
    return base::Fail("png: bad picture");
  }
  png_image pi{};
  pi.version = PNG_IMAGE_VERSION;
  pi.width = static_cast<png_uint_32>(p.width);
  pi.height = static_cast<png_uint_32>(p.height);
  pi.format = p.channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  pi.flags = PNG_IMAGE_FLAG_FAST;  // frames are encoded while the simulator's page waits
  const auto stride = static_cast<png_int_32>(p.stride);  // in bytes: one byte per component
  // The first call measures, the second writes into a buffer of that size.
  png_alloc_size_t size = 0;
  // With a null buffer, libpng only stores the needed size in size. The second call may shrink
  // size to what it really wrote.
  if (png_image_write_to_memory(&pi, nullptr, &size, 0, p.data, stride, nullptr)) {
    std::string out(size, '\0');
    if (png_image_write_to_memory(&pi, out.data(), &size, 0, p.data, stride, nullptr)) {
      out.resize(size);
      return out;
    }
  }
  // The error text lives inside pi, so it is copied before png_image_free releases pi's state.
  std::string why = pi.message;
  png_image_free(&pi);
  return base::Fail("png: " + why);
}

base::Status Write(const std::string& path, const base::Image& img) {
  if (img.Empty() || img.pix.size() < static_cast<size_t>(img.stride) * img.height) {
    return base::Fail("write " + path + ": png: bad picture");
  }
  auto bytes = Encode({img.pix.data(), img.width, img.height, static_cast<size_t>(img.stride), 4});
  if (!bytes) return std::unexpected(base::Wrap("write " + path, bytes.error()));
  return base::WriteFileWhole(path, *bytes, 0644);
}

}  // namespace pngio
