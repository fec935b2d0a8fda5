// Transfer encodings, text decoding and the small text helpers of header values.
#include <algorithm>

#include "base/text.h"
#include "mailmsg/base64.h"
#include "mailmsg/charset.h"
#include "mailmsg/encword.h"
#include "mailmsg/mailmsg.h"
#include "mailmsg/qp.h"
#include "mailmsg/utf8.h"

namespace mailmsg {
namespace {

bool space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// collapse makes every run of white space one space and trims the ends.
std::string collapse(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool pending = false;
  for (char c : s) {
    if (space(c) || c == '\f' || c == '\v') {
      pending = !out.empty();
      continue;
    }
    if (pending) out.push_back(' ');
    pending = false;
    out.push_back(c);
  }
  return out;
}

std::string base64Body(std::string_view body, size_t limit) {
  std::string out;
  out.reserve(std::min(limit, body.size() / 4 * 3 + 3));
  skipSpace in(body);
  Base64Decoder dec;
  char buf[16384];
  while (out.size() < limit) {
    size_t n = in.Read(buf, sizeof buf);
    if (n == 0) {
      dec.Finish(out, limit);
      break;
    }
    dec.Feed(std::string_view(buf, n), out, limit);
    if (dec.failed()) break;
  }
  return out;
}

}  // namespace

size_t skipSpace::Read(char* out, size_t n) {
  size_t w = 0;
  size_t i = 0;
  const char* p = in_.data();
  size_t size = in_.size();
  while (i < size && w < n) {
    char c = p[i++];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    out[w++] = c;
  }
  in_.remove_prefix(i);
  return w;
}

std::string raw(std::string_view body, std::string_view encoding, size_t limit) {
  std::string enc = base::Lower(base::TrimSpace(encoding));
  if (enc == "base64") return base64Body(body, limit);
  if (enc == "quoted-printable") {
    std::string out;
    out.reserve(std::min(limit, body.size()));
    DecodeQuotedPrintable(body, out, limit);
    return out;
  }
  return std::string(body.substr(0, std::min(limit, body.size())));
}

std::string body(std::string_view text, std::string_view encoding, std::string_view charset) {
  std::string cs = base::Lower(base::TrimSpace(charset));
  bool convert = !cs.empty() && cs != "utf-8" && cs != "us-ascii";
  if (!convert) return dropInvalidUTF8(raw(text, encoding, kMaxTextBytes));
  // A charset may take several bytes per character, so read enough to fill the text limit.
  std::string bytes = raw(text, encoding, 4 * kMaxTextBytes);
  auto decoded = DecodeCharset(cs, bytes, kMaxTextBytes);
  if (!decoded) {
    bytes.resize(std::min(bytes.size(), kMaxTextBytes));
    return dropInvalidUTF8(bytes);
  }
  return dropInvalidUTF8(*decoded);
}

std::string legacy(std::string_view text) {
  if (validUTF8(text)) return std::string(text);
  return latin1(text);
}

std::string decode(std::string_view text) {
  std::string l = legacy(text);
  auto words = DecodeWords(l);
  return collapse(words ? *words : l);
}

bool pictureName(std::string_view name) {
  std::string l = base::Lower(base::TrimSpace(name));
  for (std::string_view ext : {".jpg", ".jpeg", ".png", ".gif", ".webp"}) {
    if (l.ends_with(ext)) return true;
  }
  return false;
}

}  // namespace mailmsg
