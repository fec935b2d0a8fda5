// Picture headers: the format and size of a JPEG, PNG, GIF or WebP picture, read from its first
// bytes by the codec libraries without decoding the pixels.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mailmsg {

struct PictureInfo {
  std::string Format;  // "jpeg", "png", "gif" or "webp"
  int Width = 0;
  int Height = 0;
};

// ReadPictureHeader tells a picture's format and size; nothing when the bytes are none of the
// four formats or their header does not read.
std::optional<PictureInfo> ReadPictureHeader(std::string_view data);

}  // namespace mailmsg
