#include "base/text.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace base {
namespace {

TEST(Text, FoldsAsciiOnly) {
  EXPECT_EQ(Lower("INBOX Ünïcode \xC3\x84"), "inbox Ünïcode \xC3\x84");  // UTF-8 bytes untouched
  EXPECT_TRUE(EqualFold("Content-Type", "content-TYPE"));
  EXPECT_FALSE(EqualFold("Trash", "Trash "));
  EXPECT_FALSE(EqualFold("\xC3\x84", "\xC3\xA4"));  // Ä and ä differ outside ASCII
  EXPECT_TRUE(StartsWithFold("* OK [CAPABILITY", "* ok"));
  EXPECT_FALSE(StartsWithFold("* O", "* ok"));
}

TEST(Text, TrimsTheWhiteSpaceSet) {
  EXPECT_EQ(TrimSpace(" \t\r\n\v\fword in\tside \r\n"), "word in\tside");
  EXPECT_EQ(TrimSpace(" \t "), "");
  EXPECT_EQ(TrimSpace("\xC2\xA0x"), "\xC2\xA0x");  // a no-break space is not ASCII white space
  for (char c : kSpace) EXPECT_TRUE(IsSpace(c)) << int(c);
  EXPECT_FALSE(IsSpace('\0'));
  EXPECT_FALSE(IsSpace('\xA0'));
}

TEST(Text, ParseDecimalTakesTheWholeTextOrNothing) {
  struct {
    const char* in;
    std::optional<uint32_t> want;
  } cases[] = {
      {"0", 0u},
      {"4294967295", 4294967295u},
      {"4294967296", std::nullopt},  // one past the type
      {"00000000000000000042", 42u},
      {"", std::nullopt},
      {"+1", std::nullopt},
      {"-1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"12a", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseDecimal<uint32_t>(c.in), c.want) << c.in;
  EXPECT_EQ(ParseDecimal<int>("-42"), -42);
  EXPECT_EQ(ParseDecimal<int>("-"), std::nullopt);
  EXPECT_EQ(ParseDecimal<int8_t>("128"), std::nullopt);
  // A view into a longer text stops at its own end.
  EXPECT_EQ(ParseDecimal<int>(std::string_view("123456").substr(0, 3)), 123);
}

TEST(Text, HexDigit) {
  const std::string_view digits = "0123456789abcdefABCDEF";
  for (size_t i = 0; i < digits.size(); ++i) {
    EXPECT_EQ(HexDigit(digits[i]), i < 16 ? int(i) : int(i) - 6) << digits[i];
  }
  for (char c : {'g', 'G', '/', ':', '@', '`', ' ', '\0', '\xFF'}) EXPECT_EQ(HexDigit(c), -1) << c;
  for (size_t v = 0; v < kLowerHex.size(); ++v) EXPECT_EQ(HexDigit(kLowerHex[v]), int(v));
}

TEST(Text, IsIPAddress) {
  const std::string longDigits(100, '1');  // outlives the table that views it
  struct {
    std::string_view in;
    bool want;
  } cases[] = {
      {"127.0.0.1", true},
      {"::1", true},
      {"fe80::1:2", true},
      {"::ffff:192.0.2.1", true},
      {"imap.example.org", false},
      {"localhost", false},
      {"[::1]", false},  // brackets belong to an address with a port
      {"127.0.0.1:993", false},
      {"1.2.3", false},
      {"256.1.1.1", false},
      {"", false},
      {std::string_view("127.0.0.1\0x", 11), false},  // no cut at an embedded NUL
      {longDigits, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsIPAddress(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace base
