#include "mailmsg/mediatype.h"

#include <algorithm>
#include <map>

#include "base/text.h"
#include "mailmsg/charset.h"
#include "mailmsg/utf8.h"

namespace mailmsg {
namespace {

bool space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool tokenChar(char c) {
  if (c <= ' ' || c >= 127) return false;
  return std::string_view("()<>@,;:\\\"/[]?=").find(c) == std::string_view::npos;
}

void skipSpaces(std::string_view& s) {
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
}

std::string_view token(std::string_view& s) {
  size_t n = 0;
  while (n < s.size() && tokenChar(s[n])) ++n;
  std::string_view t = s.substr(0, n);
  s.remove_prefix(n);
  return t;
}

// value reads a quoted string (an unclosed one runs to the end) or, leniently, everything up to
// the next semicolon, because real mail writes unquoted values with spaces and "=" in them.
std::string value(std::string_view& s) {
  std::string out;
  if (!s.empty() && s.front() == '"') {
    s.remove_prefix(1);
    while (!s.empty() && s.front() != '"') {
      if (s.front() == '\\' && s.size() > 1) s.remove_prefix(1);
      out.push_back(s.front());
      s.remove_prefix(1);
    }
    if (!s.empty()) s.remove_prefix(1);
    return out;
  }
  size_t n = s.find(';');
  if (n == std::string_view::npos) n = s.size();
  std::string_view v = s.substr(0, n);
  s.remove_prefix(n);
  while (!v.empty() && space(v.back())) v.remove_suffix(1);
  return std::string(v);
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Piece is one section of an RFC 2231 parameter: "name*2*=..." has index 2 and is encoded.
struct Piece {
  std::string text;
  bool encoded = false;
};

// joinPieces puts sections 0, 1, 2... together until one is missing. The first encoded section
// names the charset ("utf-8'en'caf%C3%A9"); the joined bytes are decoded from it when the
// charset is known and kept as they are when it is not.
std::string joinPieces(const std::map<int, Piece>& pieces) {
  std::string charset;
  std::string bytes;
  int next = 0;
  for (const auto& [index, piece] : pieces) {
    if (index != next++) break;
    std::string_view text = piece.text;
    if (piece.encoded && index == 0) {
      size_t q1 = text.find('\'');
      size_t q2 = q1 == std::string_view::npos ? q1 : text.find('\'', q1 + 1);
      if (q2 != std::string_view::npos) {
        charset = std::string(text.substr(0, q1));
        text.remove_prefix(q2 + 1);
      }
    }
    bytes += piece.encoded ? percentDecode(text) : std::string(text);
  }
  if (charset.empty()) return bytes;
  auto decoded = DecodeCharset(charset, bytes);
  return decoded ? *decoded : bytes;
}

}  // namespace

std::string_view MediaType::Param(std::string_view name) const {
  for (const auto& [k, v] : params) {
    if (k == name) return v;
  }
  return {};
}

base::Result<MediaType> ParseMediaType(std::string_view s) {
  MediaType mt;
  skipSpaces(s);
  std::string_view type = token(s);
  if (type.empty()) return base::Fail("mime: no media type");
  skipSpaces(s);
  std::string full(type);
  if (!s.empty() && s.front() == '/') {
    s.remove_prefix(1);
    skipSpaces(s);
    std::string_view sub = token(s);
    if (sub.empty()) return base::Fail("mime: expected token after slash");
    full += "/";
    full += sub;
  }
  mt.type = base::Lower(full);
  // Whatever stands between the type and the first semicolon is noise.
  size_t semi = s.find(';');
  s.remove_prefix(semi == std::string_view::npos ? s.size() : semi);

  std::map<std::string, std::map<int, Piece>> sections;
  while (!s.empty()) {
    s.remove_prefix(1);  // the semicolon
    skipSpaces(s);
    std::string name = base::Lower(token(s));
    skipSpaces(s);
    if (name.empty() || s.empty() || s.front() != '=') {
      size_t next = s.find(';');
      s.remove_prefix(next == std::string_view::npos ? s.size() : next);
      continue;
    }
    s.remove_prefix(1);
    skipSpaces(s);
    std::string v = value(s);
    skipSpaces(s);
    size_t next = s.find(';');
    s.remove_prefix(next == std::string_view::npos ? s.size() : next);

    size_t star = name.find('*');
    if (star == std::string::npos) {
      bool seen = std::any_of(mt.params.begin(), mt.params.end(),
                              [&](const auto& p) { return p.first == name; });
      if (!seen) mt.params.emplace_back(name, v);
      continue;
    }
    std::string base = name.substr(0, star);
    std::string_view rest = std::string_view(name).substr(star + 1);
    Piece piece{std::move(v), rest.ends_with("*") || rest.empty()};
    if (rest.ends_with("*")) rest.remove_suffix(1);
    int index = 0;
    if (!rest.empty()) {
      if (rest.size() > 3 ||
          !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
        continue;
      index = std::stoi(std::string(rest));
    }
    sections[base].emplace(index, std::move(piece));
  }
  // The RFC 2231 form, when present, is the sender's exact value and wins over a plain one.
  for (const auto& [name, pieces] : sections) {
    std::string joined = joinPieces(pieces);
    auto it = std::find_if(mt.params.begin(), mt.params.end(),
                           [&](const auto& p) { return p.first == name; });
    if (it != mt.params.end()) {
      it->second = std::move(joined);
    } else {
      mt.params.emplace_back(name, std::move(joined));
    }
  }
  return mt;
}

}  // namespace mailmsg
