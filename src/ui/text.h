// Text helpers of the renderer that are not drawing: the direction of a text, upper-casing for
// titles.
#pragma once

#include <string>
#include <string_view>

namespace ui {

// Whether the text reads right to left: its first strong character is of a right-to-left script.
bool RightToLeft(std::string_view s);

// Upper case of Latin, Greek and Cyrillic letters; every other character is kept as it is.
std::string upper(std::string_view s);

}  // namespace ui
