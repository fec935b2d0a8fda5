// PNG on libpng, read row by row into the shrinker, so that a small file of a huge picture (a few
// kilobytes of compressed zeros make 50 megapixels) never unfolds whole. An interlaced picture
// spreads every row over seven passes: it is held whole when that is small, and otherwise only
// its first pass, an eighth of it each way, is read.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "store/codec.h"
#include "store/codecs.h"
#include "store/shrink.h"

namespace store {

namespace {

struct pngSource {
  const unsigned char* data;
  size_t size;
  size_t pos;
};

void pngRead(png_structp png, png_bytep out, size_t n) {
  auto* src = static_cast<pngSource*>(png_get_io_ptr(png));
  if (n > src->size - src->pos) png_error(png, "cut off");
  std::memcpy(out, src->data + src->pos, n);
  src->pos += n;
}

// libpng reports a fatal error through a callback that must not return: it jumps back to the
// setjmp of the running phase. Only trivially destructible locals live in those phases.
void pngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngQuiet(png_structp, png_const_charp) {}

struct pngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  pngReader() {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngQuiet);
    if (png) info = png_create_info_struct(png);
  }
  ~pngReader() { png_destroy_read_struct(&png, &info, nullptr); }
};

// How the rows arrive: whole (all passes into one buffer), or one at a time (a picture that is
// not interlaced, or the first pass of one that is too large to hold).
struct pngShape {
  int width = 0, height = 0;  // of the rows read
  int passes = 1;
  bool whole = false;
};

// Reads the header and asks for RGBA rows of 8 bits.
bool pngStart(png_structp png, png_infop info, pngShape* shape) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  if (w == 0 || h == 0 || static_cast<int64_t>(w) * h > kMaxPicturePixels) return false;
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  shape->width = static_cast<int>(w);
  shape->height = static_cast<int>(h);
  if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
    if (static_cast<size_t>(w) * h * 4 <= kMaxWholeBuffer) {
      shape->passes = png_set_interlace_handling(png);
      shape->whole = true;
    } else {
      // Without interlace handling libpng hands out each pass as a picture of its own.
      shape->width = static_cast<int>(PNG_PASS_COLS(w, 0));
      shape->height = static_cast<int>(PNG_PASS_ROWS(h, 0));
    }
  }
  png_read_update_info(png, info);
  return png_get_rowbytes(png, info) == static_cast<size_t>(w) * 4;
}

// Reads the rows: into buf row after row when whole, else each into buf and on to the shrinker.
bool pngRows(png_structp png, const decodeJob& job, const pngShape& shape, uint8_t* buf, rowShrinker* shrink) {
  if (setjmp(png_jmpbuf(png))) return false;
  const size_t stride = static_cast<size_t>(shape.width) * 4;
  for (int pass = 0; pass < shape.passes; pass++) {
    for (int y = 0; y < shape.height; y++) {
      if (job.Stopped()) return false;
      uint8_t* row = shape.whole ? buf + stride * y : buf;
      png_read_row(png, row, nullptr);
      if (!shape.whole) shrink->Add(row);
    }
  }
  return true;
}

}  // namespace

std::optional<base::Image> pngDecode(const decodeJob& job) {
  pngReader r;
  if (!r.info) return std::nullopt;
  pngSource src{job.data, job.size, 0};
  png_set_read_fn(r.png, &src, pngRead);
  pngShape shape;
  if (!pngStart(r.png, r.info, &shape)) return std::nullopt;
  rowShrinker shrink(shape.width, shape.height, shrinkFactor(shape.width, job.minWidth),
                     shrinkFactor(shape.height, job.minHeight));
  // The row buffer is as wide as the whole picture: libpng writes a pass's rows into it too.
  const size_t rowBytes = static_cast<size_t>(png_get_image_width(r.png, r.info)) * 4;
  std::vector<uint8_t> buf(shape.whole ? rowBytes * static_cast<size_t>(shape.height) : rowBytes);
  if (!pngRows(r.png, job, shape, buf.data(), &shrink)) return std::nullopt;
  if (shape.whole) {
    for (int y = 0; y < shape.height; y++) shrink.Add(buf.data() + rowBytes * y);
  }
  return shrink.Take();
}

}  // namespace store
