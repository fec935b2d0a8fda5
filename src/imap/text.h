// Small text helpers shared by the IMAP client's files (not part of the module's interface).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace imap {

// At most the first n characters (UTF-8 sequences) of s.
std::string prefixChars(std::string_view s, size_t n);
std::string lower(std::string_view s);
std::string upper(std::string_view s);
// s without ASCII white space at either end.
std::string_view trim(std::string_view s);
bool contains(std::string_view s, std::string_view part);
bool iequals(std::string_view a, std::string_view b);
bool istartsWith(std::string_view s, std::string_view prefix);
// The pieces of s between every sep (one piece more than there are seps).
std::vector<std::string_view> split(std::string_view s, char sep);
// A decimal number that fits in 32 bits, or nothing.
std::optional<uint32_t> number32(std::string_view s);

}  // namespace imap
