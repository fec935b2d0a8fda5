// Decoding pictures of mail (JPEG, PNG, GIF, WebP) into RGBA images, for storing them resized and
// for showing stored ones. Pictures come from strangers: each decode is bounded in pixels, memory
// and time, and a context stops it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/context.h"
#include "base/image.h"

namespace store {

// Larger pictures are refused from their header.
inline constexpr int64_t kMaxPicturePixels = 50'000'000;

// Decodes a JPEG, PNG, GIF (its first frame) or WebP picture, shrunk while decoding by whole
// factors (powers of two for a JPEG) to no less than minWidth x minHeight where the picture is
// larger: the size it will be shown at, so that no more pixels are decoded than can be shown
// (0 x 0: full size). The result may be off the picture's proportions by a little, or smaller
// than asked where the format leaves no better way; callers scale it to the size they show.
// Nothing when the picture does not decode, breaks a limit (pixels, memory, a JPEG's scans, a
// GIF frame larger than its screen), runs past its time budget or ctx is done.
std::optional<base::Image> decodePicture(const base::Context& ctx, std::string_view data,
                                         int minWidth, int minHeight);

// Decodes a JPEG only, at full size: stored pictures are always JPEG.
std::optional<base::Image> decodeJPEG(std::string_view data);

}  // namespace store
