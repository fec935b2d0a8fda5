/*
 * Compiles each response pattern on its first use and keeps it for the rest of the program's life.
 * match runs an unanchored search and hands back up to two captures as views into the caller's
 * text, so those views are valid only while that text is.
 */
#include "imap/patterns.h"

namespace imap {

namespace {

RE2::Options latin1() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  o.set_log_errors(false);
  return o;
}

}  // namespace

#define IMAP_PATTERN(fn, text)                  \
  const RE2& fn() {                             \
    static const RE2* re = new RE2(text, latin1()); \
    return *re;                                 \
  }

IMAP_PATTERN(reExists, R"(^\* (\d+) EXISTS)")
IMAP_PATTERN(reValidity, R"(UIDVALIDITY (\d+))")
IMAP_PATTERN(reUID, R"(\bUID (\d+))")
IMAP_PATTERN(reSize, R"(RFC822\.SIZE (\d+))")
IMAP_PATTERN(reFlags, R"(FLAGS \(([^)]*)\))")
IMAP_PATTERN(reDate, R"re(INTERNALDATE "([^"]+)")re")
IMAP_PATTERN(reList, R"re(^\* LIST \(([^)]*)\) (?:"(?:\\.|[^"])*"|NIL) (.*)$)re")

#undef IMAP_PATTERN

bool match(std::string_view text, const RE2& re, std::string_view* a, std::string_view* b) {
  re2::StringPiece ca, cb;
  const re2::StringPiece in(text.data(), text.size());
  // Picks the PartialMatch overload by how many captures are wanted; when b is set, the first
  // group is read too and handed out only if a is set.
  bool ok = b ? RE2::PartialMatch(in, re, &ca, &cb)
              : a ? RE2::PartialMatch(in, re, &ca) : RE2::PartialMatch(in, re);
  if (!ok) return false;
  if (a) *a = std::string_view(ca.data(), ca.size());
  if (b) *b = std::string_view(cb.data(), cb.size());
  return true;
}

}  // namespace imap
