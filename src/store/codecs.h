// The decoders behind decodePicture, one per format (codec_*.cpp), and what they share: the
// bytes, the size the picture may shrink to, and the context that stops a decode midway.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/context.h"
#include "base/image.h"

namespace store {

// A decoder may hold a whole picture in its own form (the frame of an interlaced GIF, an
// interlaced PNG) only up to this many bytes; larger ones take a cheaper way or are refused.
inline constexpr size_t kMaxWholeBuffer = 32u << 20;

struct decodeJob {
  const unsigned char* data = nullptr;
  size_t size = 0;
  int minWidth = 0, minHeight = 0;  // 0: full size
  const base::Context* ctx = nullptr;  // done: cancelled, or the picture's time is up
  bool Stopped() const { return ctx->Done(); }
};

// Each refuses a picture of more than kMaxPicturePixels by its own header.
std::optional<base::Image> jpegDecode(const decodeJob& job);
std::optional<base::Image> pngDecode(const decodeJob& job);
std::optional<base::Image> gifDecode(const decodeJob& job);
std::optional<base::Image> webpDecode(const decodeJob& job);

}  // namespace store
