// Small ASCII text helpers shared by every module. Protocol words, header names, charset labels
// and our own files are ASCII where case or spacing matters, so none of these consult a locale
// or Unicode tables; bytes outside ASCII pass through untouched.
#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace base {

// The white-space set: space, tab, line feed, vertical tab, form feed, carriage return.
inline constexpr std::string_view kSpace = " \t\n\v\f\r";
// Digits for writing hexadecimal, lower case as our files and identifiers use them.
inline constexpr std::string_view kLowerHex = "0123456789abcdef";

bool IsSpace(char c);
// s without white space at either end.
std::string_view TrimSpace(std::string_view s);

// A copy with A-Z turned into a-z.
std::string Lower(std::string_view s);
// Equal when compared with ASCII letters folded to one case.
bool EqualFold(std::string_view a, std::string_view b);
bool StartsWithFold(std::string_view s, std::string_view prefix);

// The whole of s as a decimal number of type T, or nothing: no white space, no "+", a "-" only
// for signed types, and a value that fits T.
template <class T>
std::optional<T> ParseDecimal(std::string_view s) {
  static_assert(std::is_integral_v<T>);
  T v{};
  const char* end = s.data() + s.size();
  auto [at, ec] = std::from_chars(s.data(), end, v);
  if (s.empty() || ec != std::errc() || at != end) return std::nullopt;
  return v;
}

// The value of one hexadecimal digit (either case), or -1.
int HexDigit(char c);

// s in double quotes with backslash escapes for quotes, backslashes and control characters
// ("%q" in our error texts), so a value shown to the user cannot break its line.
std::string Quote(std::string_view s);

// Whether host is an IPv4 or IPv6 address in text form (no brackets, no port), as opposed to a
// name that must be looked up.
bool IsIPAddress(std::string_view host);

}  // namespace base
