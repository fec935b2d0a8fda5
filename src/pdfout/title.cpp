// Finding the title: the trailer names the information dictionary (the last trailer wins, as
// updates are appended); the dictionary's /Title is a literal or hexadecimal string, in UTF-16
// with its byte order mark or in the PDF's own single-byte encoding. The file comes from the web:
// every step is bounded by the text it reads.
#include "pdfout/title.h"

#include <charconv>

#include "base/utf8.h"

namespace pdfout {
namespace {

constexpr size_t kMaxTitle = 400;  // bytes of the string as stored

bool space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }

void skipSpace(std::string_view s, size_t& i) {
  while (i < s.size() && space(s[i])) ++i;
}

bool number(std::string_view s, size_t& i, long& out) {
  skipSpace(s, i);
  auto [end, err] = std::from_chars(s.data() + i, s.data() + s.size(), out);
  if (err != std::errc() || out < 0) return false;
  i = static_cast<size_t>(end - s.data());
  return true;
}

// The body of object n: from after "n g obj" to its "endobj" (the last such object in the file).
std::string_view object(std::string_view pdf, long n, long g) {
  std::string head = std::to_string(n);
  head += ' ';
  head += std::to_string(g);
  head += " obj";
  for (size_t at = pdf.rfind(head); at != std::string_view::npos; at = at ? pdf.rfind(head, at - 1) : std::string_view::npos) {
    if (at > 0 && !space(pdf[at - 1])) continue;  // "11 0 obj" when looking for "1 0 obj"
    size_t from = at + head.size();
    size_t end = pdf.find("endobj", from);
    return pdf.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
  }
  return {};
}

std::string literal(std::string_view s, size_t i) {
  std::string out;
  int depth = 1;
  for (++i; i < s.size() && out.size() < kMaxTitle; ++i) {
    char c = s[i];
    if (c == '(') ++depth;
    if (c == ')' && --depth == 0) break;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= s.size()) break;
    c = s[i];
    switch (c) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case '\r':
      case '\n': break;  // a line continued
      default:
        if (c >= '0' && c <= '7') {
          int v = 0;
          for (int k = 0; k < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++k, ++i) v = v * 8 + (s[i] - '0');
          --i;
          out += static_cast<char>(v & 0xFF);
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string hex(std::string_view s, size_t i) {
  std::string out;
  int hi = -1;
  for (++i; i < s.size() && s[i] != '>' && out.size() < kMaxTitle; ++i) {
    const char c = s[i], l = static_cast<char>(c | 0x20);
    const int v = c >= '0' && c <= '9' ? c - '0' : l >= 'a' && l <= 'f' ? l - 'a' + 10 : -1;
    if (v < 0) continue;
    if (hi < 0) {
      hi = v;
    } else {
      out += static_cast<char>(hi << 4 | v);
      hi = -1;
    }
  }
  if (hi >= 0) out += static_cast<char>(hi << 4);
  return out;
}

// The string's bytes as UTF-8: UTF-16BE after its mark, else one character per byte (the PDF's
// own encoding agrees with Latin-1 on the letters a title uses; control bytes are dropped).
std::string text(const std::string& b) {
  std::string out;
  if (b.size() >= 2 && static_cast<uint8_t>(b[0]) == 0xFE && static_cast<uint8_t>(b[1]) == 0xFF) {
    for (size_t i = 2; i + 1 < b.size(); i += 2) {
      char32_t c = static_cast<uint8_t>(b[i]) << 8 | static_cast<uint8_t>(b[i + 1]);
      if (c >= 0xD800 && c < 0xDC00 && i + 3 < b.size()) {
        char32_t lo = static_cast<uint8_t>(b[i + 2]) << 8 | static_cast<uint8_t>(b[i + 3]);
        if (lo >= 0xDC00 && lo < 0xE000) {
          c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
          i += 2;
        }
      }
      if (c >= 0xD800 && c < 0xE000) c = base::kReplacement;
      if (c >= 0x20) base::AppendChar(out, c);
    }
  } else {
    for (char ch : b) {
      uint8_t c = static_cast<uint8_t>(ch);
      if (c >= 0x20 && (c < 0x7F || c >= 0xA0)) base::AppendChar(out, c);
    }
  }
  size_t from = 0, to = out.size();
  while (from < to && space(out[from])) ++from;
  while (to > from && space(out[to - 1])) --to;
  return out.substr(from, to - from);
}

}  // namespace

std::string Title(std::string_view pdf) {
  size_t at = pdf.rfind("/Info");
  if (at == std::string_view::npos) return {};
  size_t i = at + 5;
  long n = 0, g = 0;
  if (!number(pdf, i, n) || !number(pdf, i, g)) return {};
  skipSpace(pdf, i);
  if (i >= pdf.size() || pdf[i] != 'R') return {};
  std::string_view info = object(pdf, n, g);
  size_t t = info.find("/Title");
  if (t == std::string_view::npos) return {};
  size_t j = t + 6;
  skipSpace(info, j);
  if (j >= info.size()) return {};
  if (info[j] == '(') return text(literal(info, j));
  if (info[j] == '<' && (j + 1 >= info.size() || info[j + 1] != '<')) return text(hex(info, j));
  return {};
}

}  // namespace pdfout
