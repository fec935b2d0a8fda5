// UTF-8 reading and writing shared by the renderer and the library writer: every byte that does
// not start a well-formed sequence counts as one U+FFFD, so no input can make a reader step past
// the end of its text, and whatever is written back is valid UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

inline constexpr char32_t kReplacement = 0xFFFD;

// The character starting at s[i]; advances i by its length (by 1 for an invalid byte).
inline char32_t NextChar(std::string_view s, size_t& i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c0 = b(i);
  if (c0 < 0x80) {
    ++i;
    return c0;
  }
  int n = 0;
  char32_t c = 0, min = 0;
  if (c0 >= 0xC2 && c0 <= 0xDF) n = 1, c = c0 & 0x1F, min = 0x80;
  else if (c0 >= 0xE0 && c0 <= 0xEF) n = 2, c = c0 & 0x0F, min = 0x800;
  else if (c0 >= 0xF0 && c0 <= 0xF4) n = 3, c = c0 & 0x07, min = 0x10000;
  // A lead byte without enough bytes after it is invalid on its own.
  if (n == 0 || s.size() - i < static_cast<size_t>(n) + 1) {
    ++i;
    return kReplacement;
  }
  for (int k = 1; k <= n; ++k) {
    unsigned char ck = b(i + k);
    if ((ck & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    c = (c << 6) | (ck & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += n + 1;
  return c;
}

inline void AppendChar(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace base
