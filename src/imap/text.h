// Small text helpers shared by the IMAP client's files (not part of the module's interface);
// case folding, trimming and numbers come from base/text.h.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace imap {

// At most the first n characters (UTF-8 sequences) of s.
std::string prefixChars(std::string_view s, size_t n);
std::string upper(std::string_view s);
bool contains(std::string_view s, std::string_view part);
// The pieces of s between every sep (one piece more than there are seps).
std::vector<std::string_view> split(std::string_view s, char sep);

}  // namespace imap
