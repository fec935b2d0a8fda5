// UTF-8 reading and writing for titles: a byte that does not start a valid sequence reads as
// U+FFFD, so names written to the library are always valid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace rmlib {

inline constexpr char32_t replacementChar = 0xFFFD;

// Decodes the code point at s[i] and advances i past it (by one byte when it is invalid).
char32_t nextRune(std::string_view s, size_t& i);

void appendRune(std::string& out, char32_t r);

}  // namespace rmlib
