// WebP on libwebp, whose own rescaler shrinks the rows as they are decoded. The bytes are fed in
// pieces so that a stopped context ends a long decode between two of them.
#include <webp/decode.h>

#include <algorithm>

#include "store/codec.h"
#include "store/codecs.h"
#include "store/shrink.h"

namespace store {

namespace {

constexpr size_t kWebpPiece = 64u << 10;

struct webpDecoder {
  WebPIDecoder* idec = nullptr;
  ~webpDecoder() {
    if (idec) WebPIDelete(idec);
  }
};

}  // namespace

std::optional<base::Image> webpDecode(const decodeJob& job) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config) || WebPGetFeatures(job.data, job.size, &config.input) != VP8_STATUS_OK)
    return std::nullopt;
  const int w = config.input.width, h = config.input.height;
  if (w <= 0 || h <= 0 || static_cast<int64_t>(w) * h > kMaxPicturePixels) return std::nullopt;
  const int fx = shrinkFactor(w, job.minWidth), fy = shrinkFactor(h, job.minHeight);
  base::Image img = base::Image::New((w + fx - 1) / fx, (h + fy - 1) / fy);
  if (fx > 1 || fy > 1) {
    config.options.use_scaling = 1;
    config.options.scaled_width = img.width;
    config.options.scaled_height = img.height;
  }
  config.output.colorspace = MODE_RGBA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = img.pix.data();
  config.output.u.RGBA.stride = img.stride;
  config.output.u.RGBA.size = img.pix.size();
  webpDecoder dec;
  dec.idec = WebPIDecode(nullptr, 0, &config);
  if (!dec.idec) return std::nullopt;
  for (size_t fed = 0; fed < job.size;) {
    if (job.Stopped()) return std::nullopt;
    fed = std::min(job.size, fed + kWebpPiece);
    VP8StatusCode st = WebPIUpdate(dec.idec, job.data, fed);
    if (st == VP8_STATUS_OK) return img;
    if (st != VP8_STATUS_SUSPENDED) return std::nullopt;
  }
  return std::nullopt;  // the bytes ended before the picture
}

}  // namespace store
