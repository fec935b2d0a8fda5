#include "pdfout/jpeg.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <csetjmp>
#include <new>

namespace pdfout {

namespace {

// libjpeg reports fatal errors through error_exit, which must not return. We jump back to the
// encoder with the message kept; nothing with a destructor lives between setjmp and the jump.
struct errorState {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr cinfo) {
  auto* st = reinterpret_cast<errorState*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, st->message);
  std::longjmp(st->jump, 1);
}

void onMessage(j_common_ptr) {}  // warnings are not worth a line on stderr

// The compressed bytes go straight into a growing string, doubled whenever it fills.
struct stringDest {
  jpeg_destination_mgr mgr;
  std::string* out;
};

constexpr size_t firstChunk = 256 * 1024;

void initDest(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<stringDest*>(cinfo->dest);
  d->out->resize(d->out->capacity() > firstChunk ? d->out->capacity() : firstChunk);
  d->mgr.next_output_byte = reinterpret_cast<JOCTET*>(d->out->data());
  d->mgr.free_in_buffer = d->out->size();
}

boolean growDest(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<stringDest*>(cinfo->dest);
  const size_t used = d->out->size();
  try {
    d->out->resize(used * 2);
  } catch (const std::bad_alloc&) {
    ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
  }
  d->mgr.next_output_byte = reinterpret_cast<JOCTET*>(d->out->data()) + used;
  d->mgr.free_in_buffer = d->out->size() - used;
  return TRUE;
}

void termDest(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<stringDest*>(cinfo->dest);
  d->out->resize(d->out->size() - d->mgr.free_in_buffer);
}

// Runs the compressor; returns false with st.message set when libjpeg gave up. Only trivially
// destructible locals here, because of the longjmp.
bool compress(const base::Image& img, int quality, std::string& out, errorState& st) {
  jpeg_compress_struct cinfo{};
  stringDest dest{};
  cinfo.err = jpeg_std_error(&st.mgr);
  st.mgr.error_exit = onError;
  st.mgr.output_message = onMessage;
  if (setjmp(st.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  dest.mgr.init_destination = initDest;
  dest.mgr.empty_output_buffer = growDest;
  dest.mgr.term_destination = termDest;
  dest.out = &out;
  cinfo.dest = &dest.mgr;

  cinfo.image_width = static_cast<JDIMENSION>(img.width);
  cinfo.image_height = static_cast<JDIMENSION>(img.height);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_RGBA;  // libjpeg-turbo drops the alpha byte itself
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);

  constexpr int batch = 16;
  JSAMPROW rows[batch];
  while (cinfo.next_scanline < cinfo.image_height) {
    int n = 0;
    for (; n < batch && cinfo.next_scanline + n < cinfo.image_height; n++) {
      // libjpeg only reads the input rows; its API just lacks const.
      rows[n] = const_cast<JSAMPROW>(img.Row(static_cast<int>(cinfo.next_scanline) + n));
    }
    jpeg_write_scanlines(&cinfo, rows, static_cast<JDIMENSION>(n));
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

// The image type allows any stride and buffer; make sure every row the encoder reads is there.
bool fitsItsPixels(const base::Image& img) {
  if (img.width <= 0 || img.height <= 0) return true;  // the encoder refuses these by itself
  const size_t rowBytes = static_cast<size_t>(img.width) * 4;
  if (img.stride < 0 || static_cast<size_t>(img.stride) < rowBytes) return false;
  return img.pix.size() >= static_cast<size_t>(img.stride) * (img.height - 1) + rowBytes;
}

}  // namespace

base::Status encodeJPEG(const base::Image& img, int quality, std::string& out) {
  if (!fitsItsPixels(img)) {
    return base::Fail("picture of " + std::to_string(img.width) + "x" + std::to_string(img.height) +
                      " pixels does not fit its pixel buffer");
  }
  errorState st{};
  if (!compress(img, quality, out, st)) return base::Fail(st.message);
  return {};
}

}  // namespace pdfout
