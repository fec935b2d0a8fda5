#include "ui/breaks.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <memory>

#include "base/text.h"
#include "base/utf8.h"

namespace ui {
namespace {

struct closeIter {
  void operator()(UBreakIterator* it) const { ubrk_close(it); }
};
using iterPtr = std::unique_ptr<UBreakIterator, closeIter>;

// One iterator of each kind per thread, opened on first use: opening one reads its rules, which
// costs far more than running it over a line. The root locale's rules, so no setting of the
// machine changes where lines end.
UBreakIterator* iterator(UBreakIteratorType type) {
  thread_local iterPtr line, character;
  iterPtr& it = type == UBRK_LINE ? line : character;
  if (!it) {
    UErrorCode err = U_ZERO_ERROR;
    it.reset(ubrk_open(type, "root", nullptr, 0, &err));
    if (U_FAILURE(err)) it.reset();
  }
  return it.get();
}

// Without ICU's rules (their data missing): lines end at white space and clusters are single
// characters, which is still a sound layout for alphabetic text.
std::vector<size_t> plainBoundaries(UBreakIteratorType type, std::string_view s) {
  std::vector<size_t> out;
  for (size_t i = 0; i < s.size();) {
    base::NextChar(s, i);
    if (type != UBRK_LINE || i == s.size() || (base::IsSpace(s[i - 1]) && !base::IsSpace(s[i])))
      out.push_back(i);
  }
  return out;
}

// The boundaries the iterator finds in s, in bytes, from the first after 0 up to s.size().
std::vector<size_t> boundaries(UBreakIteratorType type, std::string_view s) {
  std::vector<size_t> out;
  if (s.empty()) return out;
  UBreakIterator* it = iterator(type);
  if (!it) return plainBoundaries(type, s);
  UErrorCode err = U_ZERO_ERROR;
  UText ut = UTEXT_INITIALIZER;
  utext_openUTF8(&ut, s.data(), static_cast<int64_t>(s.size()), &err);
  if (U_SUCCESS(err)) ubrk_setUText(it, &ut, &err);
  if (U_SUCCESS(err)) {
    ubrk_first(it);
    for (int32_t b = ubrk_next(it); b != UBRK_DONE; b = ubrk_next(it)) {
      size_t at = static_cast<size_t>(b);
      if (at > s.size() || (!out.empty() && at <= out.back())) break;
      out.push_back(at);
    }
  }
  // The iterator must not keep pointing at s once it is gone.
  UErrorCode ignored = U_ZERO_ERROR;
  ubrk_setText(it, nullptr, 0, &ignored);
  utext_close(&ut);
  if (U_FAILURE(err)) return plainBoundaries(type, s);
  return out;
}

// Characters of the scripts written without spaces between words, and the wide punctuation they
// use: a line may end beside one of them where the rules allow it.
bool spaceless(char32_t c) {
  switch (u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_LINE_BREAK)) {
    case U_LB_IDEOGRAPHIC: case U_LB_CONDITIONAL_JAPANESE_STARTER: case U_LB_H2: case U_LB_H3:
    case U_LB_JL: case U_LB_JV: case U_LB_JT: case U_LB_COMPLEX_CONTEXT:
      return true;
    default:
      break;
  }
  int w = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_EAST_ASIAN_WIDTH);
  return w == U_EA_WIDE || w == U_EA_FULLWIDTH;
}

// The character that ends before offset i.
char32_t charBefore(std::string_view s, size_t i) {
  size_t from = i - 1;
  while (from > 0 && i - from < 4 && (static_cast<unsigned char>(s[from]) & 0xC0) == 0x80) --from;
  return base::NextChar(s, from);
}

// Adds s[from, to) as a piece: white space at its end dropped, inner runs made one space.
void addPiece(std::vector<Piece>& out, std::string_view s, size_t from, size_t to, bool& space) {
  while (from < to && base::IsSpace(s[from])) ++from, space = true;
  if (from == to) return;
  Piece p{.at = from, .space = space};
  bool blank = false;
  for (size_t i = from; i < to; ++i) {
    if (base::IsSpace(s[i])) {
      blank = true;
      continue;
    }
    if (blank) p.text += ' ';
    blank = false;
    p.text += s[i];
    p.end = i + 1;
  }
  space = blank;
  out.push_back(std::move(p));
}

}  // namespace

std::vector<Piece> Pieces(std::string_view s) {
  std::vector<Piece> out;
  size_t from = 0;
  bool space = false;
  for (size_t b : boundaries(UBRK_LINE, s)) {
    if (b < s.size() && !base::IsSpace(s[b - 1])) {
      size_t i = b;
      if (!spaceless(charBefore(s, b)) && !spaceless(base::NextChar(s, i))) continue;
    }
    addPiece(out, s, from, b, space);
    from = b;
  }
  addPiece(out, s, from, s.size(), space);
  return out;
}

std::vector<size_t> ClusterEnds(std::string_view s) {
  std::vector<size_t> out = boundaries(UBRK_CHARACTER, s);
  if (!s.empty() && (out.empty() || out.back() != s.size())) out.push_back(s.size());
  return out;
}

}  // namespace ui
