// Decoding pictures of mail (JPEG, PNG, GIF, WebP) into RGBA images, for storing them resized and
// for showing stored ones.
#pragma once

#include <optional>
#include <string_view>

#include "base/image.h"

namespace app {

// Decodes a JPEG, PNG, GIF (its first frame) or WebP picture; nothing when it does not decode.
// A JPEG may come back smaller, by a power of two, but never narrower than minWidth (0: full
// size): shrinking while decoding saves most of the memory of a large photograph.
std::optional<base::Image> decodePicture(std::string_view data, int minWidth = 0);

// Decodes a JPEG only: stored pictures are always JPEG.
std::optional<base::Image> decodeJPEG(std::string_view data);

}  // namespace app
