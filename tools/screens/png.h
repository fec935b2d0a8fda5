// Writing an RGBA image as a PNG file.
#pragma once

#include <string>

#include "base/error.h"
#include "base/image.h"

namespace screens {

base::Status WritePNG(const std::string& path, const base::Image& img);

}  // namespace screens
