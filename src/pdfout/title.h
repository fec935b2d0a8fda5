// The title a PDF file gives itself, so a saved download is named by what it is.
#pragma once

#include <string>
#include <string_view>

namespace pdfout {

// The Title of the file's information dictionary as UTF-8, trimmed; empty when the file has none
// that can be read plainly (a file may keep it in a compressed object stream, or refer to it).
std::string Title(std::string_view pdf);

}  // namespace pdfout
