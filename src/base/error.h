// Errors as values: every operation that can fail returns a Result. An Error carries the text a
// user may see and, where callers must tell errors apart, a kind.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace base {

enum class ErrorKind {
  Failed,       // anything without a more precise kind
  Refused,      // the peer answered, and said no
  NotSignedIn,  // credentials are missing or no longer accepted
  Cancelled,    // the caller's context was cancelled
  TimedOut,     // a deadline passed ("i/o timeout")
};

struct Error {
  std::string text;
  ErrorKind kind = ErrorKind::Failed;

  const std::string& What() const { return text; }
  bool Is(ErrorKind k) const { return kind == k; }
};

template <class T>
using Result = std::expected<T, Error>;
using Status = Result<void>;

inline std::unexpected<Error> Fail(std::string text, ErrorKind kind = ErrorKind::Failed) {
  return std::unexpected(Error{std::move(text), kind});
}

// Wrap puts context in front of an error's text ("dial: connection refused"), keeping its kind.
inline Error Wrap(std::string_view prefix, const Error& e) {
  return Error{std::string(prefix) + ": " + e.text, e.kind};
}

inline Status Ok() { return {}; }

}  // namespace base
