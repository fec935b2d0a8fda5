/*
 * ReadPictureHeader picks one of four formats from the leading signature bytes, then has that
 * format's library parse only the header for width and height. Each size helper reads from the
 * bytes in memory and reports failure as false. A width or height of zero or less counts as
 * unreadable too. JPEG needs setjmp/longjmp because libjpeg's fatal-error callback may not return.
 * GIF is fed through a read callback over a cursor struct.
 */
#include "mailmsg/picture.h"

#include <gif_lib.h>
#include <png.h>
#include <webp/decode.h>

#include <csetjmp>
#include <cstring>

// jpeglib.h needs FILE and size_t declared before it.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

namespace mailmsg {
namespace {

// libjpeg reports fatal errors through a callback that must not return; it jumps back here.
struct JpegError {
  // mgr must stay the first member: jpegFail casts the jpeg_error_mgr pointer that libjpeg hands
  // back into the whole JpegError.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void jpegFail(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  std::longjmp(err->jump, 1);
}

// Discards the warnings libjpeg would otherwise print.
void jpegQuiet(j_common_ptr, int) {}

// jpegSize holds no object with a destructor, so the jump out of libjpeg skips nothing.
bool jpegSize(const unsigned char* data, size_t size, int& w, int& h) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegFail;
  err.mgr.emit_message = jpegQuiet;
  // setjmp is set before jpeg_create_decompress, so a fatal error anywhere after it lands here,
  // where the object is destroyed.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  bool ok = jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK;
  if (ok) {
    w = static_cast<int>(cinfo.image_width);
    h = static_cast<int>(cinfo.image_height);
  }
  jpeg_destroy_decompress(&cinfo);
  return ok;
}

bool pngSize(const unsigned char* data, size_t size, int& w, int& h) {
  png_image image;
  // The simplified libpng API wants a zeroed png_image with its version set before begin_read.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) {
    png_image_free(&image);
    return false;
  }
  w = static_cast<int>(image.width);
  h = static_cast<int>(image.height);
  png_image_free(&image);
  return true;
}

struct GifSource {
  const unsigned char* data;
  size_t size;
  size_t pos;
};

int gifRead(GifFileType* gif, GifByteType* out, int n) {
  auto* src = static_cast<GifSource*>(gif->UserData);
  // A negative request becomes zero, and take never goes past the end, so a short file yields
  // fewer bytes than asked, down to none.
  size_t take = std::min(static_cast<size_t>(n < 0 ? 0 : n), src->size - src->pos);
  std::memcpy(out, src->data + src->pos, take);
  src->pos += take;
  return static_cast<int>(take);
}

// gifSize reads the logical screen, which is the picture's size as viewers show it.
bool gifSize(const unsigned char* data, size_t size, int& w, int& h) {
  GifSource src{data, size, 0};
  int error = 0;
  // A null handle means the GIF header could not be read.
  GifFileType* gif = DGifOpen(&src, gifRead, &error);
  if (!gif) return false;
  w = gif->SWidth;
  h = gif->SHeight;
  DGifCloseFile(gif, &error);
  return true;
}

bool webpSize(const unsigned char* data, size_t size, int& w, int& h) {
  return WebPGetInfo(data, size, &w, &h) != 0;
}

}  // namespace

std::optional<PictureInfo> ReadPictureHeader(std::string_view bytes) {
  const auto* d = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  PictureInfo info;
  bool ok = false;
  // JPEG starts FF D8 FF. WebP needs "RIFF" at offset 0 and "WEBPVP8" at offset 8, which covers
  // the VP8, VP8L and VP8X chunk names.
  if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) {
    info.Format = "jpeg";
    ok = jpegSize(d, n, info.Width, info.Height);
  } else if (n >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0) {
    info.Format = "png";
    ok = pngSize(d, n, info.Width, info.Height);
  } else if (n >= 6 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0)) {
    info.Format = "gif";
    ok = gifSize(d, n, info.Width, info.Height);
  } else if (n >= 15 && std::memcmp(d, "RIFF", 4) == 0 && std::memcmp(d + 8, "WEBPVP8", 7) == 0) {
    info.Format = "webp";
    ok = webpSize(d, n, info.Width, info.Height);
  }
  // An unmatched signature leaves ok false.
  if (!ok || info.Width <= 0 || info.Height <= 0) return std::nullopt;
  return info;
}

}  // namespace mailmsg
