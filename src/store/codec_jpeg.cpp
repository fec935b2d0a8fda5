// JPEG on libjpeg-turbo: shrunk by the decoder itself (DCT scaling), with a cap on the memory of
// a progressive picture's coefficients and on the number of scans, each of which costs a pass
// over all of them: a small file of thousands of empty scans would otherwise decode for minutes.
#include <csetjmp>

#include "store/codec.h"
#include "store/codecs.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <jpeglib.h>
// clang-format on

namespace store {

namespace {

constexpr int kMaxScans = 100;  // encoders write about ten; a few hundred are no picture
// The coefficients of a progressive picture are held whole (two bytes per sample): this takes a
// 10-megapixel colour photograph and refuses larger ones, which no backing store could hold.
constexpr long kMaxJpegMemory = 40L << 20;

// libjpeg reports fatal errors through a callback that must not return; it jumps back. The
// progress callback stops a decode the same way.
struct jpegState {
  jpeg_error_mgr mgr;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  const decodeJob* job;
};

void jpegFail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<jpegState*>(cinfo->err)->jump, 1); }
void jpegQuiet(j_common_ptr, int) {}

// Called for every row of blocks read and every row put out.
void jpegProgress(j_common_ptr cinfo) {
  auto* st = reinterpret_cast<jpegState*>(cinfo->err);
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxScans || st->job->Stopped()) std::longjmp(st->jump, 1);
}

// The largest power-of-two reduction (up to the decoder's 1/8) that stays at least the minimum.
unsigned scaleDenom(const jpeg_decompress_struct& c, const decodeJob& job) {
  unsigned denom = 1;
  if (job.minWidth <= 0 && job.minHeight <= 0) return denom;
  auto fits = [&](unsigned size, int min) { return min <= 0 || size / (denom * 2) >= static_cast<unsigned>(min); };
  while (denom < 8 && fits(c.image_width, job.minWidth) && fits(c.image_height, job.minHeight)) denom *= 2;
  return denom;
}

// Only trivially destructible locals live between setjmp and a jump; the image is the caller's.
bool jpegRun(const decodeJob& job, base::Image* out) {
  jpeg_decompress_struct cinfo;
  jpegState st;
  st.job = &job;
  cinfo.err = jpeg_std_error(&st.mgr);
  st.mgr.error_exit = jpegFail;
  st.mgr.emit_message = jpegQuiet;
  if (setjmp(st.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = kMaxJpegMemory;
  st.progress.progress_monitor = jpegProgress;
  cinfo.progress = &st.progress;
  jpeg_mem_src(&cinfo, job.data, static_cast<unsigned long>(job.size));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK ||
      static_cast<int64_t>(cinfo.image_width) * cinfo.image_height > kMaxPicturePixels) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  cinfo.out_color_space = JCS_EXT_RGBA;
  cinfo.scale_num = 1;
  cinfo.scale_denom = scaleDenom(cinfo, job);
  jpeg_start_decompress(&cinfo);
  *out = base::Image::New(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out->Row(static_cast<int>(cinfo.output_scanline));
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

std::optional<base::Image> jpegDecode(const decodeJob& job) {
  base::Image img;
  if (job.size < 3 || !jpegRun(job, &img)) return std::nullopt;
  return img;
}

}  // namespace store
