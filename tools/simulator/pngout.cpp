#include "pngout.h"

#include <png.h>

#include <memory>

namespace sim {

namespace {

void append(png_structp p, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(p));
  out->append(reinterpret_cast<const char*>(data), n);
}

void noFlush(png_structp) {}

}  // namespace

std::string EncodePNG(const std::vector<uint8_t>& rgb, int w, int h) {
  if (w <= 0 || h <= 0 || rgb.size() < static_cast<size_t>(w) * h * 3) return "";
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!p) return "";
  png_infop info = png_create_info_struct(p);
  // Held through a pointer made before setjmp, so a longjmp leaves it intact.
  auto out = std::make_unique<std::string>();
  // libpng reports errors by longjmp; nothing with a destructor lives across this point.
  if (!info || setjmp(png_jmpbuf(p))) {
    png_destroy_write_struct(&p, &info);
    return "";
  }
  png_set_write_fn(p, out.get(), append, noFlush);
  png_set_IHDR(p, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(p, 1);
  png_write_info(p, info);
  for (int y = 0; y < h; y++)
    png_write_row(p, const_cast<png_bytep>(rgb.data() + static_cast<size_t>(y) * w * 3));
  png_write_end(p, nullptr);
  png_destroy_write_struct(&p, &info);
  return std::move(*out);
}

}  // namespace sim
