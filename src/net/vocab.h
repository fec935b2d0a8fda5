// The error and time vocabulary of base, used unqualified inside the network code.
#pragma once

#include "base/context.h"
#include "base/error.h"
#include "base/text.h"

namespace net {
using base::CancelledError;
using base::Clock;
using base::Context;
using base::Duration;
using base::Error;
using base::ErrorKind;
using base::Fail;
using base::IsIPAddress;
using base::Ok;
using base::Result;
using base::Status;
using base::TimeoutError;
using base::TimePoint;
using base::Wrap;
}  // namespace net
