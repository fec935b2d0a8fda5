#include <string>

#include "rmlib/rmlib.h"
#include "base/utf8.h"

namespace rmlib {

namespace {

// Longest visible name, in code points; longer titles are cut.
constexpr size_t maxName = 90;

// Unicode white space, the characters a title is split into words at.
bool isSpace(char32_t r) {
  switch (r) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

void trim(std::u32string& s) {
  size_t b = 0, e = s.size();
  while (b < e && isSpace(s[b])) b++;
  while (e > b && isSpace(s[e - 1])) e--;
  s = s.substr(b, e - b);
}

void dropSuffix(std::u32string& s, std::u32string_view suffix) {
  if (s.ends_with(suffix)) s.resize(s.size() - suffix.size());
}

}  // namespace

std::string Clean(std::string_view title) {
  // Control characters and path separators become spaces; runs of white space become one.
  std::u32string name;
  bool gap = false;
  for (size_t i = 0; i < title.size();) {
    char32_t r = base::NextChar(title, i);
    if (r < 32 || r == '/' || r == '\\' || isSpace(r)) {
      gap = true;
      continue;
    }
    if (gap && !name.empty()) name += U' ';
    gap = false;
    name += r;
  }
  // The library shows documents without the extension; a mixed-case one is left as it came.
  dropSuffix(name, U".pdf");
  dropSuffix(name, U".PDF");
  trim(name);
  if (name.size() > maxName) {
    name.resize(maxName);
    trim(name);
  }
  if (name.empty()) return "Untitled";
  std::string out;
  for (char32_t r : name) base::AppendChar(out, r);
  return out;
}

}  // namespace rmlib
