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

// completeUTF8 drops a character cut short at the end of a text that was cut at a limit.
std::string_view completeUTF8(std::string_view s) {
  size_t k = s.size();
  while (k > 0 && s.size() - k < 3 && (static_cast<unsigned char>(s[k - 1]) & 0xC0) == 0x80) --k;
  if (k > 0 && static_cast<unsigned char>(s[k - 1]) >= 0xC0 && utf8Length(s.substr(k - 1)) == 0) {
    return s.substr(0, k - 1);
  }
  return s;
}

// unlabelled reads text whose charset is missing, unknown or plain ASCII: UTF-8 when it is valid
// UTF-8, otherwise windows-1252, the web's reading of unlabelled text, so that no byte is lost.
std::string unlabelled(std::string_view bytes) {
  std::string_view head = bytes.substr(0, std::min(bytes.size(), kMaxTextBytes + 3));
  std::string_view whole = head.size() < bytes.size() ? completeUTF8(head) : head;
  if (validUTF8(whole)) return *DecodeCharset("utf-8", whole, kMaxTextBytes);
  return *DecodeCharset("windows-1252", bytes.substr(0, std::min(bytes.size(), kMaxTextBytes)),
                        kMaxTextBytes);
}

}  // namespace

std::string decodeText(std::string_view bytes, std::string_view charset) {
  std::string cs = base::Lower(base::TrimSpace(charset));
  if (cs == "utf-8") {
    return dropInvalidUTF8(bytes.substr(0, std::min(bytes.size(), kMaxTextBytes)));
  }
  if (cs.empty() || cs == "us-ascii") return unlabelled(bytes);
  auto decoded = DecodeCharset(cs, bytes, kMaxTextBytes);
  if (!decoded) return unlabelled(bytes);
  return dropInvalidUTF8(*decoded);
}

std::string metaCharset(std::string_view html) {
  // Browsers look for the declaration in the first 1024 bytes only.
  std::string head = base::Lower(html.substr(0, std::min<size_t>(html.size(), 1024)));
  for (size_t at = head.find("<meta"); at != std::string::npos; at = head.find("<meta", at + 5)) {
    size_t end = head.find('>', at);
    std::string_view tag = std::string_view(head).substr(at, end == std::string::npos ? end : end - at);
    // Both <meta charset="x"> and <meta http-equiv=... content="text/html; charset=x">.
    size_t c = tag.find("charset");
    if (c == std::string_view::npos) continue;
    std::string_view rest = tag.substr(c + 7);
    while (!rest.empty() && base::IsSpace(rest.front())) rest.remove_prefix(1);
    if (rest.empty() || rest.front() != '=') continue;
    rest.remove_prefix(1);
    while (!rest.empty() && (base::IsSpace(rest.front()) || rest.front() == '"' || rest.front() == '\'')) {
      rest.remove_prefix(1);
    }
    size_t n = 0;
    while (n < rest.size() && !base::IsSpace(rest[n]) && rest[n] != '"' && rest[n] != '\'' &&
           rest[n] != ';' && rest[n] != '/') {
      ++n;
    }
    std::string_view label = rest.substr(0, n);
    if (label.empty()) continue;
    // A page cannot declare itself UTF-16 in bytes that are ASCII; browsers read such as UTF-8.
    if (encodingOf(label).starts_with("UTF-16")) return "utf-8";
    return std::string(label);
  }
  return {};
}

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
  // A charset may take several bytes per character, so read enough to fill the text limit.
  return decodeText(raw(text, encoding, 4 * kMaxTextBytes), charset);
}

std::string htmlBody(std::string_view text, std::string_view encoding, std::string_view charset) {
  std::string bytes = raw(text, encoding, 4 * kMaxTextBytes);
  if (base::TrimSpace(charset).empty()) return decodeText(bytes, metaCharset(bytes));
  return decodeText(bytes, charset);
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
