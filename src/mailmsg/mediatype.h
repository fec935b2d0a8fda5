// MIME media types and dispositions with parameters (RFC 2045, RFC 2183), including RFC 2231
// continuations and charset-tagged values.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace mailmsg {

struct MediaType {
  std::string type;  // lower case: "text/html", or a disposition such as "attachment"
  std::vector<std::pair<std::string, std::string>> params;  // names in lower case

  // Param returns a parameter's value by its lower-case name; empty when missing.
  std::string_view Param(std::string_view name) const;
};

// ParseMediaType reads a Content-Type or Content-Disposition value. Only a missing or malformed
// type is an error; a malformed parameter is skipped, and the first of duplicates wins. Values
// continued or charset-tagged as RFC 2231 allows are joined and decoded to UTF-8.
base::Result<MediaType> ParseMediaType(std::string_view value);

}  // namespace mailmsg
