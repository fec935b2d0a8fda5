// Errors as values: every operation that can fail returns a Result. An Error carries the text a
// user may see and, where callers must tell errors apart, a kind.
#pragma once

#include <expected>
#include <type_traits>
#include <string>
#include <utility>

namespace base {

// What went wrong, told apart where it started so that callers never search an error's text.
// The text says it for people (and logs); the kind says it for code, and picks the words the user
// sees.
enum class ErrorKind {
  Failed,             // anything without a more precise kind
  Refused,            // the peer answered, and said no (an IMAP NO, an SMTP 5xx)
  NoSuchHost,         // the name has no address
  ConnectionRefused,  // the address answered that nothing listens there
  Unreachable,        // no route to the network or the host
  TimedOut,           // a deadline passed ("i/o timeout")
  SignInRefused,      // the server turned the credentials down
  NotSignedIn,        // credentials are missing, or no longer any that the provider accepts
  TooLarge,           // an answer over the size the caller allowed
  CutOff,             // an answer that had begun broke off
  MailboxChanged,     // the mailbox's UID validity is no longer the one the caller knew
  NoTrash,            // the account has no Trash folder
  BadRecipient,       // the address a message goes to was refused, by us or by the server
  Cancelled,          // the caller's context was cancelled
};

struct Error {
  std::string text;
  ErrorKind kind = ErrorKind::Failed;

  const std::string& What() const { return text; }
  bool Is(ErrorKind k) const { return kind == k; }
};

// Result is std::expected with one difference: the compiler refuses to let a caller drop it.
// A failure that nobody looks at is a failure reported as success.
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
  Result() = default;
  Result(std::expected<T, Error> e) : std::expected<T, Error>(std::move(e)) {}
};
using Status = Result<void>;

namespace detail {
// The value of a Result that PW_TRY has checked: moved out of a temporary, copied from a variable
// the caller still holds; nothing for a Status.
template <class T>
T TakeValue(std::expected<T, Error>&& r) {
  if constexpr (!std::is_void_v<T>) return std::move(*r);
}
template <class T>
T TakeValue(const std::expected<T, Error>& r) {
  if constexpr (!std::is_void_v<T>) return *r;
}
}  // namespace detail

inline std::unexpected<Error> Fail(std::string text, ErrorKind kind = ErrorKind::Failed) {
  return std::unexpected(Error{std::move(text), kind});
}

// Wrap puts context in front of an error's text ("dial: connection refused"), keeping its kind.
inline Error Wrap(std::string_view prefix, const Error& e) {
  return Error{std::string(prefix) + ": " + e.text, e.kind};
}

inline Status Ok() { return {}; }

}  // namespace base

// PW_TRY(expr) evaluates a Result: on failure the enclosing function returns its error, otherwise
// the expression yields the value. It reads like the step it guards:
//   auto conn = PW_TRY(Dial(ctx, host));
//   PW_TRY(conn.Send(line));
// (A GCC/Clang statement expression; the enclosing function must return a Result of any type.)
#define PW_TRY(expr)                                                                     \
  ({                                                                                     \
    auto&& pwTryResult_ = (expr);                                                        \
    if (!pwTryResult_) return std::unexpected(pwTryResult_.error());                     \
    ::base::detail::TakeValue(std::forward<decltype(pwTryResult_)>(pwTryResult_));       \
  })
