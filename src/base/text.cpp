/*
 * ASCII helpers built on abseil's character tests. fold lowers one byte through
 * absl::ascii_tolower, and Lower, EqualFold and StartsWithFold all compare through it, so bytes at
 * 0x80 and above stay unchanged. IsIPAddress hands a terminated copy to inet_pton, trying IPv4 and
 * then IPv6. Quote escapes byte by byte for error texts.
 */
#include "base/text.h"

#include <arpa/inet.h>

#include "absl/strings/ascii.h"

// abseil's character tables do the work; its string functions take Debian's absl::string_view,
// which is not std::string_view, so the loops are our own.
namespace base {

namespace {
// The cast keeps a byte such as 0xC3 at 195 rather than a negative char.
char fold(char c) { return absl::ascii_tolower(static_cast<unsigned char>(c)); }
}  // namespace

bool IsSpace(char c) { return absl::ascii_isspace(static_cast<unsigned char>(c)); }

std::string_view TrimSpace(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = fold(c);
  return out;
}

bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

bool StartsWithFold(std::string_view s, std::string_view prefix) {
  // The size test runs first, so substr never cuts short: s "ab" with prefix "abc" is false
  // without comparing.
  return s.size() >= prefix.size() && EqualFold(s.substr(0, prefix.size()), prefix);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsIPAddress(std::string_view host) {
  // inet_pton needs a terminated string; the longest IPv6 text is 45 characters.
  char text[64];
  if (host.empty() || host.size() >= sizeof text) return false;
  if (host.find('\0') != std::string_view::npos) return false;  // would end the text early
  host.copy(text, host.size());
  text[host.size()] = '\0';
  unsigned char addr[16];
  return inet_pton(AF_INET, text, addr) == 1 || inet_pton(AF_INET6, text, addr) == 1;
}

std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Other control bytes and DEL become \xNN, so 0x1b gives "\x1b". Bytes above 0x7F are
        // copied as they are.
        if (c < 0x20 || c == 0x7f) {
          out += "\\x";
          out += kLowerHex[c >> 4];
          out += kLowerHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace base
