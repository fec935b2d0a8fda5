// Greyscale PNG through libpng's write API, which (unlike its simplified API) lets the
// compression level be chosen: a picture sent over the mobile network is worth the extra time.
#include "app/pngout.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <vector>

namespace app {

namespace {

void append(png_structp p, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(p));
  out->append(reinterpret_cast<const char*>(data), n);
}

void noFlush(png_structp) {}

// Runs the libpng calls. It is kept free of objects with destructors: a libpng error jumps back
// with longjmp, which would skip them.
bool encode(const base::Image& img, const std::vector<png_bytep>& rows, std::string* out) {
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!p) return false;
  png_infop info = png_create_info_struct(p);
  if (!info || setjmp(png_jmpbuf(p))) {
    png_destroy_write_struct(&p, &info);
    return false;
  }
  png_set_write_fn(p, out, append, noFlush);
  png_set_compression_level(p, Z_BEST_COMPRESSION);
  png_set_IHDR(p, info, static_cast<png_uint_32>(img.width), static_cast<png_uint_32>(img.height), 8,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(p, info);
  png_write_image(p, const_cast<png_bytepp>(rows.data()));
  png_write_end(p, nullptr);
  png_destroy_write_struct(&p, &info);
  return true;
}

}  // namespace

base::Result<std::string> greyPNG(const base::Image& img) {
  if (img.Empty()) return base::Fail("no picture to encode");
  std::vector<uint8_t> grey(static_cast<size_t>(img.width) * img.height);
  std::vector<png_bytep> rows(img.height);
  for (int y = 0; y < img.height; y++) {
    const uint8_t* src = img.Row(y);
    uint8_t* dst = grey.data() + static_cast<size_t>(y) * img.width;
    for (int x = 0; x < img.width; x++) dst[x] = src[x * 4];
    rows[y] = dst;
  }
  std::string out;
  if (!encode(img, rows, &out)) return base::Fail("could not encode the handwriting");
  return out;
}

}  // namespace app
