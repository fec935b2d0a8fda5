// Quoted strings, modified UTF-7 mailbox names (RFC 3501 section 5.1.3) and small text helpers.
#include "imap/text.h"

#include "absl/strings/ascii.h"
#include "base/utf8.h"
#include "imap/conn.h"

namespace imap {

std::string prefixChars(std::string_view s, size_t n) {
  size_t chars = 0, i = 0;
  for (; i < s.size(); ++i) {
    // A byte that does not continue a UTF-8 sequence starts a new character.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && chars++ == n) break;
  }
  return std::string(s.substr(0, i));
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& ch : out) ch = absl::ascii_toupper(static_cast<unsigned char>(ch));
  return out;
}

bool contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (;;) {
    const size_t at = s.find(sep);
    out.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return out;
    s.remove_prefix(at + 1);
  }
}

std::string quote(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    if (ch == '\\' || ch == '"') out += '\\';
    out += ch;
  }
  out += '"';
  return out;
}

std::string unquote(std::string_view text) {
  text = base::TrimSpace(text);
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::string(text);
  text = text.substr(1, text.size() - 2);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) {
      ++i;
    }
    out += text[i];
  }
  return out;
}

namespace {

int b64value(char ch) {
  if (ch >= 'A' && ch <= 'Z') return ch - 'A';
  if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
  if (ch >= '0' && ch <= '9') return ch - '0' + 52;
  if (ch == '+') return 62;
  if (ch == ',') return 63;
  return -1;
}

// Decodes the Base64 between "&" and "-" as UTF-16BE; nothing when it is not valid.
std::optional<std::string> decodeRun(std::string_view run) {
  // Each character adds six bits and a byte is taken per eight, so a run of 4k+1 characters ends
  // with six bits that form no byte.
  if (run.size() % 4 == 1) return std::nullopt;
  std::string bytes;
  uint32_t acc = 0;
  int bits = 0;
  for (char ch : run) {
    int v = b64value(ch);
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  // The bytes must pair into UTF-16 units: "AOk" gives bits 000000 001110 100100, so bytes 0x00
  // and 0xE9 with two bits dropped, one unit, "é".
  if (bytes.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 2) {
    uint32_t u = (static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]);
    // A high surrogate followed by a low one makes one code point: 0xD83D then 0xDE00 give 0x10000
    // + (0x3D << 10) + 0x200 = 0x1F600, and the low unit is skipped.
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
      uint32_t lo = (static_cast<unsigned char>(bytes[i + 2]) << 8) |
                    static_cast<unsigned char>(bytes[i + 3]);
      if (lo >= 0xDC00 && lo < 0xE000) {
        base::AppendChar(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        i += 2;
        continue;
      }
    }
    if (u >= 0xD800 && u < 0xE000) u = 0xFFFD;  // a surrogate without its partner
    base::AppendChar(out, u);
  }
  return out;
}

}  // namespace

std::string utf7(std::string_view name) {
  std::string out;
  size_t i = 0;
  while (i < name.size()) {
    if (name[i] != '&') {
      out += name[i++];
      continue;
    }
    const size_t dash = name.find('-', i + 1);
    if (dash == std::string_view::npos) {
      out.append(name.substr(i));
      break;
    }
    // "&-" stands for "&" itself.
    if (dash == i + 1) {
      out += '&';
    } else if (auto dec = decodeRun(name.substr(i + 1, dash - i - 1))) {
      out += *dec;
    } else {
      // A run that does not decode is kept as written, "&" and "-" included, so the name still
      // shows.
      out.append(name.substr(i, dash - i + 1));
    }
    i = dash + 1;
  }
  return out;
}

}  // namespace imap
