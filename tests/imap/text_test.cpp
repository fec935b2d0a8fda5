/*
 * Table-driven checks of the IMAP client's text helpers: quoting and unquoting strings, decoding
 * modified UTF-7 mailbox names, pulling Gmail labels out of a FETCH line, joining UIDs, parsing an
 * INTERNALDATE and completing a dial address with a port. Each case compares a literal result with
 * a literal expectation, so no server or stream is involved.
 */
#include <gtest/gtest.h>

#include "absl/time/civil_time.h"
#include "imap/imap.h"
#include "imap/patterns.h"

namespace imap {
namespace {

TEST(Quote, EscapesBackslashAndQuoteAndAlwaysQuotes) {
  EXPECT_EQ(quote("INBOX"), "\"INBOX\"");
  // Each backslash and double quote gets its own backslash, so the 10-byte input becomes 14 bytes:
  // two escapes plus the two outer quotes.
  EXPECT_EQ(quote(R"(pa"ss\word)"), R"("pa\"ss\\word")");
  EXPECT_EQ(quote(""), "\"\"");
}

TEST(Unquote, Cases) {
  struct {
    const char* in;
    const char* want;
  } cases[] = {
      {R"( "a \"b\" c\\d" )", R"(a "b" c\d)"},
      {R"("\\\"")", R"(\")"},      // one pass: \\ then \"
      {R"("a\nb")", R"(a\nb)"},    // other escapes stay
      {"  plain  ", "plain"},
      {"\"", "\""},                // a lone quote is not a quoted string
      {"\"\"", ""},
      {"\"open", "\"open"},
  };
  // Surrounding spaces are trimmed first, and a string counts as quoted only when it both starts
  // and ends with a quote and is at least two bytes long, which is why a lone quote and an
  // unclosed one come back as written.
  for (const auto& c : cases) EXPECT_EQ(unquote(c.in), c.want) << c.in;
  // quote and unquote are inverse for any text without surrounding white space.
  for (std::string s : {"x", R"(a"b\c)", R"(\\")", "&Jjo-"}) EXPECT_EQ(unquote(quote(s)), s);
}

TEST(Utf7, Cases) {
  struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"Entw&APw-rfe", "Entwürfe"},
      {"&AOQ-", "ä"},
      {"Tom &- Jerry", "Tom & Jerry"},
      {"&2D3eAA-", "\xF0\x9F\x98\x80"},        // U+1F600 as a surrogate pair
      {"&2D0-", "\xEF\xBF\xBD"},               // a lone high surrogate
      {"Bad &A!!-run", "Bad &A!!-run"},        // not Base64: kept as it was
      {"&AOQ", "&AOQ"},                        // no closing dash
      {"&AA-", "&AA-"},                        // one byte: odd length
      {"&A-", "&A-"},                          // impossible Base64 length
      {"INBOX.&ZeVnLIqe-", "INBOX.日本語"},
      {"[Gmail]/All Mail", "[Gmail]/All Mail"},
  };
  // Wherever a shifted run cannot be decoded (bad Base64, no closing dash, an odd byte count, an
  // impossible length) the input comes back unchanged rather than half decoded, while an unpaired
  // surrogate becomes U+FFFD.
  for (const auto& c : cases) EXPECT_EQ(utf7(c.in), c.want) << c.in;
}

TEST(Labels, Cases) {
  using V = std::vector<std::string>;
  struct {
    const char* text;
    V want;
  } cases[] = {
      {R"(* 1 FETCH (UID 5 X-GM-LABELS (\Inbox \Important "two words" work) FLAGS ()))",
       V{"Important", "two words", "work"}},
      {R"(* 1 FETCH (X-GM-LABELS (Sent \Sent \Draft "\\Inbox" \Starred)))", V{"Sent", "Starred"}},
      {R"(* 1 FETCH (X-GM-LABELS (&AOQ-rger "a \"q\"" "")))", V{"ärger", "a \"q\""}},
      {R"(* 1 FETCH (X-GM-LABELS (&AFMAZQBuAHQ-)))", V{}},  // "Sent" spelled in UTF-7
      {R"(* 1 FETCH (X-GM-LABELS ()))", V{}},
      {R"(* 1 FETCH (UID 5 FLAGS ()))", V{}},
      {R"(* 1 FETCH (X-GM-LABELS (one "unclosed))", V{"one"}},
      {R"(* 1 FETCH (X-GM-LABELS (one two)", V{"one"}},  // an item with nothing after it
  };
  // A leading backslash is stripped; \Inbox, \Sent and \Draft, including the quoted Inbox and the
  // UTF-7 Sent, are dropped, as is an empty quoted label. In the last two cases only the labels
  // before the break come back, so a whole word with nothing after it is lost.
  for (const auto& c : cases) EXPECT_EQ(labels(c.text), c.want) << c.text;
}

TEST(UidSet, JoinsInOrder) {
  EXPECT_EQ(uidSet({12, 15, 40}), "12,15,40");
  EXPECT_EQ(uidSet({40, 12}), "40,12");
  // The largest 32-bit UID prints in full, with no wrap or sign.
  EXPECT_EQ(uidSet({4294967295u}), "4294967295");
}

TEST(InternalDate, ParsesAndRejects) {
  // Both offsets below reach the same UTC instant: 10:11 at +0100 is 09:11 UTC, and 04:41 at -0430
  // is 04:41 plus 4:30, also 09:11 UTC.
  absl::Time want = absl::FromCivil(absl::CivilSecond(2026, 12, 5, 9, 11, 12), absl::UTCTimeZone());
  EXPECT_EQ(internalDate(" 5-Dec-2026 10:11:12 +0100"), want);
  EXPECT_EQ(internalDate("05-Dec-2026 04:41:12 -0430"), want);
  EXPECT_EQ(internalDate("5-Dec-2026 10:11:12 +0100"), want);
  EXPECT_EQ(internalDate(" 5-DEC-2026 10:11:12 +0100"), want);
  for (const char* bad : {"", "31-Feb-2026 10:11:12 +0000",
                          " 5-Dek-2026 10:11:12 +0000", " 5-Dec-2026 24:00:00 +0000",
                          " 5-Dec-2026 10:11:12 0000", " 5-Dec-2026 10:11:12 +01000"}) {
    // Each malformed date (an impossible day, an unknown month, hour 24, a zone without sign or
    // with five digits) yields the zero time rather than an error.
    EXPECT_EQ(internalDate(bad), base::kZeroTime) << bad;
  }
}

TEST(DialAddress, AddsThePortWhereMissing) {
  EXPECT_EQ(dialAddress("imap.example.com"), "imap.example.com:993");
  EXPECT_EQ(dialAddress("imap.example.com:1993"), "imap.example.com:1993");
  EXPECT_EQ(dialAddress("[::1]:143"), "[::1]:143");
  // A bare IPv6 literal is bracketed before the port is added, so its own colons are not taken for
  // a port separator.
  EXPECT_EQ(dialAddress("::1"), "[::1]:993");
  EXPECT_EQ(dialAddress("2001:db8::5"), "[2001:db8::5]:993");
}

}  // namespace
}  // namespace imap
