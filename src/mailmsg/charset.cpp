#include "mailmsg/charset.h"

#include <unicode/ucnv.h>

#include <memory>

#include "base/text.h"
#include "mailmsg/charset_labels.h"
#include "mailmsg/utf8.h"

namespace mailmsg {
namespace {

void appendCodePoint(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// userDefined is the web's x-user-defined: ASCII stays, the upper half lands in private use.
std::string userDefined(std::string_view bytes, size_t limit) {
  std::string out;
  for (unsigned char c : bytes) {
    if (out.size() + 3 > limit) break;
    appendCodePoint(out, c < 0x80 ? c : 0xF780 + c - 0x80);
  }
  return out;
}

// ICU's data leaves out ISO-8859-16, so its upper half (0xA0 to 0xFF) is kept here.
constexpr unsigned short kLatin10[96] = {
    0x00A0, 0x0104, 0x0105, 0x0141, 0x20AC, 0x201E, 0x0160, 0x00A7, 0x0161, 0x00A9, 0x0218, 0x00AB,
    0x0179, 0x00AD, 0x017A, 0x017B, 0x00B0, 0x00B1, 0x010C, 0x0142, 0x017D, 0x201D, 0x00B6, 0x00B7,
    0x017E, 0x010D, 0x0219, 0x00BB, 0x0152, 0x0153, 0x0178, 0x017C, 0x00C0, 0x00C1, 0x00C2, 0x0102,
    0x00C4, 0x0106, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x0110, 0x0143, 0x00D2, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x015A, 0x0170, 0x00D9, 0x00DA, 0x00DB,
    0x00DC, 0x0118, 0x021A, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x0107, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x0111, 0x0144, 0x00F2, 0x00F3,
    0x00F4, 0x0151, 0x00F6, 0x015B, 0x0171, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0119, 0x021B, 0x00FF,
};

std::string latin10(std::string_view bytes, size_t limit) {
  std::string out;
  for (unsigned char c : bytes) {
    if (out.size() + 3 > limit) break;
    appendCodePoint(out, c < 0xA0 ? c : kLatin10[c - 0xA0]);
  }
  return out;
}

// cutAtLimit trims a UTF-8 text to at most limit bytes without splitting a character.
void cutAtLimit(std::string& out, size_t limit) {
  if (out.size() <= limit) return;
  size_t n = limit;
  while (n > 0 && (static_cast<unsigned char>(out[n]) & 0xC0) == 0x80) --n;
  out.resize(n);
}

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// viaICU converts through a pivot buffer straight into UTF-8, stopping once the output would pass
// the limit, so a huge body costs no more than the limit.
std::optional<std::string> viaICU(std::string_view name, std::string_view bytes, size_t limit) {
  UErrorCode err = U_ZERO_ERROR;
  Converter from(ucnv_open(std::string(name).c_str(), &err));
  if (U_FAILURE(err)) return std::nullopt;
  err = U_ZERO_ERROR;
  Converter to(ucnv_open("UTF-8", &err));
  if (U_FAILURE(err)) return std::nullopt;

  std::string out;
  const char* src = bytes.data();
  const char* srcEnd = bytes.data() + bytes.size();
  UChar pivot[1024];
  UChar* pivotSource = pivot;
  UChar* pivotTarget = pivot;
  char chunk[8192];
  bool reset = true;
  for (;;) {
    char* target = chunk;
    err = U_ZERO_ERROR;
    ucnv_convertEx(to.get(), from.get(), &target, chunk + sizeof chunk, &src, srcEnd, pivot,
                   &pivotSource, &pivotTarget, pivot + 1024, reset, true, &err);
    reset = false;
    out.append(chunk, static_cast<size_t>(target - chunk));
    if (out.size() > limit) break;
    if (err == U_BUFFER_OVERFLOW_ERROR) continue;
    break;  // done, or a failure that ends the text here
  }
  cutAtLimit(out, limit);
  return out;
}

}  // namespace

std::string_view encodingOf(std::string_view label) {
  if (label.size() > 64) return {};
  return encodingForLowerLabel(base::Lower(base::TrimSpace(label)));
}

std::optional<std::string> DecodeCharset(std::string_view label, std::string_view bytes,
                                         size_t limit) {
  std::string_view enc = encodingOf(label);
  if (enc.empty()) return std::nullopt;
  if (enc == "replacement") {
    // These encodings are unsafe to guess at; browsers show one replacement character instead.
    if (bytes.empty()) return std::string();
    return limit >= 3 ? std::string("\xEF\xBF\xBD") : std::string();
  }
  if (enc == "x-user-defined") return userDefined(bytes, limit);
  if (enc == "ISO-8859-16") return latin10(bytes, limit);
  if (enc == "UTF-8") {
    // ICU would turn bad bytes into U+FFFD; removing them matches what every caller does next.
    // A few bytes past the limit let the last whole character in before the cut.
    size_t take =
        limit < bytes.size() - std::min(bytes.size(), size_t{4}) ? limit + 4 : bytes.size();
    std::string out = dropInvalidUTF8(bytes.substr(0, take));
    cutAtLimit(out, limit);
    return out;
  }
  return viaICU(converterOf(enc), bytes, limit);
}

}  // namespace mailmsg
