// Picture decoders on libjpeg-turbo, libpng, giflib and libwebp. The sizes were read from the
// header before (and bounded by the caller); a decoder that fails midway gives nothing.
#include "app/codec.h"

#include <gif_lib.h>
#include <png.h>
#include <webp/decode.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <jpeglib.h>
// clang-format on

namespace app {

namespace {

// libjpeg reports fatal errors through a callback that must not return; it jumps back.
struct jpegError {
  // Must stay the first member: jpegFail casts the error manager pointer that libjpeg holds back
  // to the whole struct to reach the jump buffer.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// error_exit must not return to libjpeg, so it jumps back to the setjmp in jpegDecode, which then
// returns false.
void jpegFail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<jpegError*>(cinfo->err)->jump, 1); }
// Warnings are dropped; only fatal errors end a decode.
void jpegQuiet(j_common_ptr, int) {}

// Only trivially destructible locals live between setjmp and a jump; the image is the caller's.
bool jpegDecode(const unsigned char* data, size_t size, int minWidth, base::Image* out) {
  jpeg_decompress_struct cinfo;
  jpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegFail;
  err.mgr.emit_message = jpegQuiet;
  // setjmp returns nonzero only after a jump; destroying the decompressor frees what libjpeg
  // allocated before the error.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  // The libjpeg-turbo RGBA output gives four bytes per pixel, so each scanline fills one row of
  // the image directly.
  cinfo.out_color_space = JCS_EXT_RGBA;
  cinfo.scale_num = 1;
  cinfo.scale_denom = 1;
  // Halves the scale while the result stays at least minWidth wide, up to 1/8. For example, a
  // width of 4000 with minWidth 900 goes 4000/2=2000 and 4000/4=1000, then stops because
  // 4000/8=500 is too narrow. The denominator is 4, so the image is decoded about 1000 wide.
  if (minWidth > 0) {
    while (cinfo.scale_denom < 8 &&
           cinfo.image_width / (cinfo.scale_denom * 2) >= static_cast<unsigned>(minWidth))
      cinfo.scale_denom *= 2;
  }
  jpeg_start_decompress(&cinfo);
  *out = base::Image::New(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
  // Reads one scanline per call, straight into the image row of the same index.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out->Row(static_cast<int>(cinfo.output_scanline));
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

std::optional<base::Image> pngDecode(const unsigned char* data, size_t size) {
  png_image image;
  // The simplified libpng API needs the struct zeroed and its version set before it reads the
  // header.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) {
    png_image_free(&image);
    return std::nullopt;
  }
  // The format is set after the header is read and before the pixels are read, so libpng converts
  // any PNG to RGBA at the image's stride.
  image.format = PNG_FORMAT_RGBA;
  base::Image img = base::Image::New(static_cast<int>(image.width), static_cast<int>(image.height));
  if (!png_image_finish_read(&image, nullptr, img.pix.data(), img.stride, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return img;
}

// A read cursor over the caller's bytes, handed to giflib as UserData.
struct gifSource {
  const unsigned char* data;
  size_t size;
  size_t pos;
};

int gifRead(GifFileType* gif, GifByteType* out, int n) {
  auto* src = static_cast<gifSource*>(gif->UserData);
  // A negative request counts as zero, and a read past the end copies only what remains, so the
  // return can be shorter than n.
  size_t take = std::min(static_cast<size_t>(n < 0 ? 0 : n), src->size - src->pos);
  std::memcpy(out, src->data + src->pos, take);
  src->pos += take;
  return static_cast<int>(take);
}

// The first frame on the logical screen; what the frame leaves uncovered is transparent.
std::optional<base::Image> gifDecode(const unsigned char* data, size_t size) {
  gifSource src{data, size, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&src, gifRead, &error);
  if (!gif) return std::nullopt;
  std::optional<base::Image> result;
  GifRecordType rec;
  // -1 matches no pixel index, so the frame is opaque unless a graphics extension names an index.
  int transparent = -1;
  while (DGifGetRecordType(gif, &rec) == GIF_OK && rec != TERMINATE_RECORD_TYPE) {
    if (rec == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) != GIF_OK) break;
      while (ext) {
        // The transparent index is taken only from a block of at least four bytes with the low
        // flag bit set.
        if (code == GRAPHICS_EXT_FUNC_CODE && ext[0] >= 4 && (ext[1] & 1)) transparent = ext[4];
        if (DGifGetExtensionNext(gif, &ext) != GIF_OK) ext = nullptr;
      }
      continue;
    }
    // Any record other than an extension or an image ends the loop, so no second frame is read.
    if (rec != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) != GIF_OK) break;
    const GifImageDesc& d = gif->Image;
    // A frame's own colour map wins over the global one.
    ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    int sw = gif->SWidth, sh = gif->SHeight;
    if (!map || d.Width <= 0 || d.Height <= 0 || sw <= 0 || sh <= 0) break;
    base::Image img = base::Image::New(sw, sh);
    std::vector<GifPixelType> line(static_cast<size_t>(d.Width));
    // Interlaced frames arrive in four passes over the rows.
    static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    int passes = d.Interlace ? 4 : 1;
    bool ok = true;
    for (int p = 0; p < passes && ok; p++) {
      for (int y = d.Interlace ? start[p] : 0; y < d.Height; y += d.Interlace ? step[p] : 1) {
        if (DGifGetLine(gif, line.data(), d.Width) != GIF_OK) {
          ok = false;
          break;
        }
        for (int x = 0; x < d.Width; x++) {
          int c = line[x];
          // Transparent pixels and indexes past the map's end leave that pixel unset.
          if (c == transparent || c >= map->ColorCount) continue;
          const GifColorType& col = map->Colors[c];
          img.Set(d.Left + x, d.Top + y, {col.Red, col.Green, col.Blue, 255});
        }
      }
    }
    // A frame cut short by a failed line read gives no image at all.
    if (ok) result = std::move(img);
    break;
  }
  DGifCloseFile(gif, &error);
  return result;
}

std::optional<base::Image> webpDecode(const unsigned char* data, size_t size) {
  int w = 0, h = 0;
  if (!WebPGetInfo(data, size, &w, &h) || w <= 0 || h <= 0) return std::nullopt;
  base::Image img = base::Image::New(w, h);
  // The pixel buffer's size and stride bound what libwebp writes.
  if (!WebPDecodeRGBAInto(data, size, img.pix.data(), img.pix.size(), img.stride)) return std::nullopt;
  return img;
}

}  // namespace

std::optional<base::Image> decodeJPEG(std::string_view data) {
  base::Image img;
  // Decodes at full size, because a minWidth of 0 skips the scaling loop.
  if (data.size() < 3 || !jpegDecode(reinterpret_cast<const unsigned char*>(data.data()), data.size(), 0, &img))
    return std::nullopt;
  return img;
}

// The leading signature bytes choose the decoder; minWidth is used only on the JPEG path.
std::optional<base::Image> decodePicture(std::string_view bytes, int minWidth) {
  const auto* d = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) {
    base::Image img;
    if (!jpegDecode(d, n, minWidth, &img)) return std::nullopt;
    return img;
  }
  if (n >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0) return pngDecode(d, n);
  if (n >= 6 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0))
    return gifDecode(d, n);
  // Fifteen bytes cover the four-byte RIFF tag plus the seven bytes compared at offset 8.
  if (n >= 15 && std::memcmp(d, "RIFF", 4) == 0 && std::memcmp(d + 8, "WEBPVP8", 7) == 0)
    return webpDecode(d, n);
  return std::nullopt;
}

}  // namespace app
