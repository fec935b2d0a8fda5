#include "mailout/encode.h"

#include <sys/random.h>

#include <cerrno>
#include <random>
#include <vector>

#include "absl/strings/escaping.h"
#include "base/text.h"
#include "base/utf8.h"

namespace mailout::encode {

namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";

void escape(std::string& out, unsigned char c) {
  out += '=';
  out += kUpperHex[c >> 4];
  out += kUpperHex[c & 15];
}

bool crlfAt(std::string_view s, size_t i) {
  return i + 1 < s.size() && s[i] == '\r' && s[i + 1] == '\n';
}

}  // namespace

std::string Param(std::string_view name, std::string_view value) {
  constexpr size_t kSection = 60;
  bool plain = value.size() <= kSection;
  for (char c : value) plain = plain && c >= 32 && c <= 126 && c != '"' && c != '\\';
  if (plain) return Cat("; ", name, "=\"", value, "\"");
  // The characters RFC 2231 lets through unencoded: attribute-char, less the few that some
  // readers still stumble over.
  auto keep = [](unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
           c == '.' || c == '_' || c == '~';
  };
  std::vector<std::string> sections(1, "utf-8''");
  for (unsigned char c : value) {
    std::string unit;
    if (keep(c)) {
      unit += static_cast<char>(c);
    } else {
      unit += '%';
      unit += kUpperHex[c >> 4];
      unit += kUpperHex[c & 15];
    }
    if (sections.back().size() + unit.size() > kSection) sections.emplace_back();
    sections.back() += unit;
  }
  std::string out;
  for (size_t i = 0; i < sections.size(); ++i)
    out += Cat(i ? ";\r\n " : "; ", name, "*", std::to_string(i), "*=", sections[i]);
  return out;
}

std::string QuotedPrintable(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8 + 16);
  size_t lineLen = 0;
  std::string unit;
  for (size_t i = 0; i < text.size(); ++i) {
    if (crlfAt(text, i)) {
      out += "\r\n";
      lineLen = 0;
      ++i;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // A blank at the end of a line would be stripped by some servers, so it travels encoded.
    const bool lineEnds = i + 1 == text.size() || crlfAt(text, i + 1);
    unit.clear();
    if ((c == ' ' || c == '\t') && !lineEnds) {
      unit += static_cast<char>(c);
    } else if (c >= 33 && c <= 126 && c != '=') {
      unit += static_cast<char>(c);
    } else {
      escape(unit, c);
    }
    // 75 characters and the "=" of a soft break make the 76 a line may hold.
    if (lineLen + unit.size() > 75) {
      out += "=\r\n";
      lineLen = 0;
    }
    out += unit;
    lineLen += unit.size();
  }
  return out;
}

bool NeedsEncoding(std::string_view text) {
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 32 || c > 126) return true;
  }
  return false;
}

std::string QWords(std::string_view text) {
  constexpr std::string_view kOpen = "=?utf-8?q?", kClose = "?=";
  constexpr size_t kRoom = 75 - kOpen.size() - kClose.size();
  std::string out, word, ch;
  auto flush = [&] {
    if (word.empty()) return;
    if (!out.empty()) out += ' ';
    out.append(kOpen).append(word).append(kClose);
    word.clear();
  };
  for (size_t i = 0; i < text.size();) {
    // One whole character (or one stray byte) at a time, so no word ends inside a character.
    const size_t start = i;
    base::NextChar(text, i);
    ch.clear();
    for (size_t k = start; k < i; ++k) {
      const unsigned char c = static_cast<unsigned char>(text[k]);
      if (c == ' ') {
        ch += '_';
      } else if (c > 32 && c < 127 && c != '=' && c != '?' && c != '_') {
        ch += static_cast<char>(c);
      } else {
        escape(ch, c);
      }
    }
    if (word.size() + ch.size() > kRoom) flush();
    word += ch;
  }
  flush();
  return out;
}

std::string Base64(std::string_view bytes) {
  return absl::Base64Escape(absl::string_view(bytes.data(), bytes.size()));
}

std::string RandomHex(size_t n) {
  std::string raw(n, '\0');
  size_t got = 0;
  while (got < n) {
    ssize_t r = getrandom(raw.data() + got, n - got, 0);
    if (r > 0) {
      got += static_cast<size_t>(r);
    } else if (errno != EINTR) {
      // A kernel without the call: the library's own device reader instead.
      std::random_device dev;
      for (; got < n; ++got) raw[got] = static_cast<char>(dev());
    }
  }
  std::string out;
  out.reserve(2 * n);
  for (char ch : raw) {
    const unsigned char c = static_cast<unsigned char>(ch);
    out += base::kLowerHex[c >> 4];
    out += base::kLowerHex[c & 15];
  }
  return out;
}

std::string Fold(std::string_view line) {
  constexpr size_t kMax = 998;
  if (line.size() <= kMax) return std::string(line);
  std::string out;
  std::string_view rest = line;
  while (rest.size() > kMax) {
    // Break before the last blank that keeps the line short enough; each continuation line
    // starts with that blank, as folding requires.
    size_t cut = rest.rfind(' ', kMax);
    if (cut == std::string_view::npos || cut == 0) cut = rest.find(' ', 1);
    if (cut == std::string_view::npos) break;  // one unbroken word: nothing to fold at
    out.append(rest.substr(0, cut)).append("\r\n");
    rest.remove_prefix(cut);
  }
  out.append(rest);
  return out;
}

}  // namespace mailout::encode
