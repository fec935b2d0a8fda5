// RFC 2047 encoded words ("=?charset?B?...?=" and "=?charset?Q?...?=") in header values.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace mailmsg {

// DecodeWords decodes every encoded word of a header value into UTF-8. White space between two
// encoded words is dropped, so a text split over several words joins again; words whose B or Q
// text is malformed stay as written. A charset that browsers do not know is an error, because
// the text cannot be shown faithfully.
base::Result<std::string> DecodeWords(std::string_view text);

// DecodeWord decodes one whole encoded word; an error when it is not one or cannot be decoded.
base::Result<std::string> DecodeWord(std::string_view word);

}  // namespace mailmsg
