// Text helpers of the renderer that are not drawing: upper-casing for titles.
#pragma once

#include <string>
#include <string_view>

namespace ui {

// Upper case of Latin, Greek and Cyrillic letters; every other character is kept as it is.
std::string upper(std::string_view s);

}  // namespace ui
