// RFC 5322 dates ("Tue, 1 Jul 2003 10:52:37 +0200"), with the obsolete forms real mail still
// carries: no weekday, no seconds, two- and three-digit years, named and military zones.
#pragma once

#include <string_view>

#include "absl/time/time.h"
#include "base/error.h"

namespace mailmsg {

// ParseDate reads a Date field value; comments such as "(CEST)" are ignored. A zone name that
// means nothing certain counts as UTC, as RFC 5322 asks.
base::Result<absl::Time> ParseDate(std::string_view text);

}  // namespace mailmsg
