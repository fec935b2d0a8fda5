// Encoding the handwriting picture as a PNG file.
#pragma once

#include <string>

#include "base/error.h"
#include "base/image.h"

namespace app {

// The image as an 8-bit greyscale PNG at the best compression (the grey level is the red
// channel: the handwriting is black on white). An error when libpng fails.
base::Result<std::string> greyPNG(const base::Image& img);

}  // namespace app
