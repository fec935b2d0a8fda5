#include "base/jsonstr.h"

#include <gtest/gtest.h>

namespace base {
namespace {

std::string encoded(std::string_view s) {
  std::string out = "x";  // appends to what is there
  AppendJSONString(out, s);
  return out;
}

TEST(JSONString, EscapesExactlyTheFixedSet) {
  struct {
    std::string in, want;
  } cases[] = {
      {"", R"(x"")"},
      {"plain text, long enough to pass the four-byte steps", R"(x"plain text, long enough to pass the four-byte steps")"},
      {"q\"b\\s/", R"(x"q\"b\\s/")"},
      {"\n\r\t", R"(x"\n\r\t")"},
      {std::string("\0\x01\x1f\x7f", 4), "x\"\\u0000\\u0001\\u001f\x7f\""},
      {"<a href=x&y>", R"(x"\u003ca href=x\u0026y\u003e")"},
      // Well-formed UTF-8 stays as it is, 2028 and 2029 excepted.
      {"\u00e9\u65e5\U0001F600\uFFFD", "x\"\u00e9\u65e5\U0001F600\uFFFD\""},
      {"a\u2028b\u2029", R"(x"a\u2028b\u2029")"},
      // Each byte that starts no well-formed sequence is one U+FFFD.
      {"\xff", "x\"\uFFFD\""},
      {"\xc3", "x\"\uFFFD\""},                          // cut short at the end
      {"\xe6\x97z", "x\"\uFFFD\uFFFDz\""},              // cut short before a plain byte
      {"\xc0\xaf", "x\"\uFFFD\uFFFD\""},                // overlong
      {"\xed\xa0\x80", "x\"\uFFFD\uFFFD\uFFFD\""},      // a surrogate
      {"\xf4\x90\x80\x80", "x\"\uFFFD\uFFFD\uFFFD\uFFFD\""},  // past U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(encoded(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace base
