// The JPEG encoder behind the PDF writer's image objects (libjpeg-turbo, baseline).
#pragma once

#include <string>

#include "base/error.h"
#include "base/image.h"

namespace pdfout {

// Encodes img (RGBA; alpha is ignored) as a baseline three-component JPEG at the given quality,
// replacing the contents of out. On failure out holds nothing useful.
base::Status encodeJPEG(const base::Image& img, int quality, std::string& out);

}  // namespace pdfout
