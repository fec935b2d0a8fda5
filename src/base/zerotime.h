// The zero time: what a record holds when it has no time at all (a message without a date, a
// check that never ran). It is midnight UTC of 1 January of year 1, as the mail cache writes
// it, so that every real instant, 1970 included, stays a date.
#pragma once

#include "absl/time/time.h"

namespace base {

inline constexpr absl::Time kZeroTime = absl::FromUnixSeconds(-62135596800);

}  // namespace base
