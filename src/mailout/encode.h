// The encoders of the outgoing message, kept apart from the order of its parts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mailout::encode {

// The pieces joined (abseil's StrCat here takes no std::string_view).
template <class... T>
std::string Cat(const T&... pieces) {
  std::string out;
  (out.append(std::string_view(pieces)), ...);
  return out;
}

// Quoted-printable (RFC 2045) of text whose line breaks are all CRLF: the breaks stay hard
// breaks, "=" and every byte outside printable ASCII become "=XX", a blank before a break (or at
// the end) is encoded, and soft breaks keep every line at most 76 characters.
std::string QuotedPrintable(std::string_view text);

// text as RFC 2047 encoded words in "utf-8" with the Q encoding, each at most 75 characters,
// separated by single spaces. Words are cut only between whole characters.
std::string QWords(std::string_view text);

// Whether a header value must be encoded: any byte below 32 or above 126.
bool NeedsEncoding(std::string_view text);

// A parameter of a Content-Type or Content-Disposition header ("; name=value"): a quoted string
// when value is short printable ASCII, otherwise RFC 2231's percent-encoded UTF-8 in sections
// short enough for a line each ("; name*0*=utf-8''...;\r\n name*1*=...").
std::string Param(std::string_view name, std::string_view value);

// bytes in standard base64 with padding.
std::string Base64(std::string_view bytes);

// n bytes of the system's cryptographic random source as 2n lower-case hexadecimal digits.
std::string RandomHex(size_t n);

// A header line of more than 998 characters (the most a line of a message may hold) folded at
// blanks into continuation lines; a shorter line comes back as it is. line has no CRLF.
std::string Fold(std::string_view line);

}  // namespace mailout::encode
