// Quoted-printable (RFC 2045) decoding, lenient the way real mail needs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mailmsg {

// DecodeQuotedPrintable appends the decoded text to out, at most limit bytes in all. Soft line
// breaks ("=" at a line end, even with spaces after it) join lines; spaces and tabs at line ends
// are dropped; an "=" that starts no valid escape stays as it is; hex digits may be lower case.
void DecodeQuotedPrintable(std::string_view in, std::string& out, size_t limit = SIZE_MAX);

}  // namespace mailmsg
