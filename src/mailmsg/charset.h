// Character sets by the labels web browsers accept: each label names an encoding of the web's
// encoding table, and each encoding is decoded to UTF-8 through an ICU converter.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mailmsg {

// encodingOf returns the canonical name of the encoding a label stands for ("latin1" gives
// "windows-1252"), ignoring case and surrounding white space; empty when browsers do not know it.
std::string_view encodingOf(std::string_view label);

// DecodeCharset decodes bytes in the encoding a label names to UTF-8, producing at most limit
// bytes (cut at a character). Bytes that do not map become U+FFFD. Nothing when the label is
// unknown.
std::optional<std::string> DecodeCharset(std::string_view label, std::string_view bytes,
                                         size_t limit = SIZE_MAX);

}  // namespace mailmsg
