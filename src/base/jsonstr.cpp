#include "base/jsonstr.h"

#include <array>

#include "base/text.h"
#include "base/utf8.h"

namespace base {

namespace {

// Which bytes go into a string as they are: printable ASCII but for the quote, the backslash and
// the three HTML-special characters. A table, because a whole mail cache passes through here.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x80; ++c) t[c] = c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
  return t;
}();

// The end of the run of plain bytes that starts at i.
size_t plainRun(std::string_view s, size_t i) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  while (i + 4 <= n && kPlain[p[i]] && kPlain[p[i + 1]] && kPlain[p[i + 2]] && kPlain[p[i + 3]]) i += 4;
  while (i < n && kPlain[p[i]]) ++i;
  return i;
}

}  // namespace

void AppendJSONString(std::string& out, std::string_view s) {
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    // Most text needs no escape: copy each such run whole.
    const size_t run = plainRun(s, i);
    out.append(s.data() + i, run - i);
    i = run;
    if (i == s.size()) break;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      const size_t at = i;
      char32_t r = NextChar(s, i);
      if (r == 0x2028 || r == 0x2029) {
        out += r == 0x2028 ? "\\u2028" : "\\u2029";
      } else if (r == kReplacement) {
        AppendChar(out, r);  // an invalid byte (U+FFFD itself has the same bytes)
      } else {
        out.append(s.data() + at, i - at);  // a well-formed sequence is already what is written
      }
      continue;
    }
    ++i;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        // Control bytes and the three HTML-special characters as \u escapes, so the file can
        // be pasted anywhere.
        const char esc[6] = {'\\', 'u', '0', '0', kLowerHex[c >> 4], kLowerHex[c & 15]};
        out.append(esc, sizeof esc);
      }
    }
  }
  out += '"';
}

}  // namespace base
