// Text helpers for mail: UTF-8 checking and repair, reading Latin-1.
#pragma once

#include <string>
#include <string_view>

namespace mailmsg {

// validUTF8 tells whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool validUTF8(std::string_view s);

// latin1 reads every byte as the character with the same number (ISO-8859-1).
std::string latin1(std::string_view s);

// dropInvalidUTF8 removes every byte sequence that is not well-formed UTF-8.
std::string dropInvalidUTF8(std::string_view s);

// utf8Length is the length of the well-formed sequence at the start of s, or 0 when there is none.
size_t utf8Length(std::string_view s);

}  // namespace mailmsg
