/*
 * asciiRun skips plain ASCII quickly, and utf8Length checks one multi-byte sequence at a time.
 * validUTF8 and dropInvalidUTF8 alternate the two across the text. Where no valid sequence starts,
 * the second drops one byte and moves on. latin1 turns each byte into the code point with the same
 * number.
 */
#include "mailmsg/utf8.h"

#include <cstdint>
#include <cstring>

namespace mailmsg {
namespace {

// asciiRun returns how many bytes from the start are ASCII, eight at a time where it can.
size_t asciiRun(std::string_view s) {
  size_t i = 0;
  while (i + 8 <= s.size()) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    // Any high bit in the eight bytes stops the fast loop; the byte loop after it finds the exact
    // position.
    if (w & 0x8080808080808080ull) break;
    i += 8;
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

bool cont(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

size_t utf8Length(std::string_view s) {
  if (s.empty()) return 0;
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(0);
  if (c < 0x80) return 1;
  // 0x80–0xBF are continuation bytes, and C0 and C1 could only start overlong two-byte forms.
  if (c < 0xC2) return 0;
  if (c < 0xE0) return s.size() >= 2 && cont(b(1)) ? 2 : 0;
  if (c < 0xF0) {
    if (s.size() < 3 || !cont(b(1)) || !cont(b(2))) return 0;
    if (c == 0xE0 && b(1) < 0xA0) return 0;   // overlong
    if (c == 0xED && b(1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (c < 0xF5) {
    if (s.size() < 4 || !cont(b(1)) || !cont(b(2)) || !cont(b(3))) return 0;
    if (c == 0xF0 && b(1) < 0x90) return 0;   // overlong
    if (c == 0xF4 && b(1) >= 0x90) return 0;  // beyond U+10FFFF
    return 4;
  }
  return 0;
}

bool validUTF8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    i += asciiRun(s.substr(i));
    if (i >= s.size()) break;
    size_t n = utf8Length(s.substr(i));
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string latin1(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 4);
  for (unsigned char c : s) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      // Bytes from 0x80 up become two bytes, e.g. 0xE9 gives C3 A9.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::string dropInvalidUTF8(std::string_view s) {
  // Valid text is returned as a copy without the byte-by-byte pass.
  if (validUTF8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    size_t a = asciiRun(s.substr(i));
    out.append(s.substr(i, a));
    i += a;
    if (i >= s.size()) break;
    size_t n = utf8Length(s.substr(i));
    // Only the bad lead byte is dropped, so "\xC3A" keeps its "A".
    if (n == 0) {
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace mailmsg
