/*
 * Reads one UTF-8 code point at a time, turning each invalid byte into U+FFFD and moving on by one
 * byte, and writes a code point back as one to four bytes.
 */
#include "rmlib/utf8.h"

namespace rmlib {

char32_t nextRune(std::string_view s, size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    i++;
    return b0;
  }
  // Lead byte: the sequence length and the smallest code point it may encode (no overlongs).
  size_t len = 0;
  char32_t r = 0, min = 0;
  // C0 and C1 would only start overlong two-byte forms, so they fall to the invalid branch.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, r = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, r = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, r = b0 & 0x07, min = 0x10000;
  } else {
    i++;
    return replacementChar;
  }
  // The caller must have i < s.size(); a sequence cut off by the end reads as invalid.
  if (s.size() - i < len) {
    i++;
    return replacementChar;
  }
  for (size_t k = 1; k < len; k++) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      // Only the lead byte is skipped, so the byte that broke the sequence is read again as a
      // lead.
      i++;
      return replacementChar;
    }
    r = (r << 6) | (b & 0x3F);
  }
  // E0 80 80 builds r = 0, below min 0x800: an overlong form, refused like surrogates.
  if (r < min || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) {
    i++;
    return replacementChar;
  }
  i += len;
  return r;
}

void appendRune(std::string& out, char32_t r) {
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

}  // namespace rmlib
