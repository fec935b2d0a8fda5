// JSON strings as the program's own files write them: the bytes are fixed, so that a file
// written twice comes out the same, and any reader takes it.
#pragma once

#include <string>
#include <string_view>

namespace base {

// Appends s as a JSON string: quotes, backslashes, control bytes and "<", ">", "&" escaped
// (\n, \r, \t by name, the rest as \u00xx), U+2028 and U+2029 as \u escapes, and invalid UTF-8
// as U+FFFD, so that the file stays readable as a whole.
void AppendJSONString(std::string& out, std::string_view s);

}  // namespace base
