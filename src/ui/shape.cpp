// Shaping: a text is put in display order by the Unicode bidirectional algorithm (ICU), cut into
// runs by the font that draws each character, and each run is shaped by HarfBuzz with that font.
// Shaped texts are cached per face, since screens measure the same words and lines again and
// again.
#include <unicode/ubidi.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "base/utf8.h"
#include "ui/fontfile.h"
#include "ui/text.h"

namespace ui {
namespace {

struct Block {
  char32_t lo, hi;
  Script script;
};

// The blocks whose characters a script's face draws when the family has no glyph for them.
constexpr Block kBlocks[] = {
    {0x0590, 0x05FF, Script::Hebrew},     {0x0600, 0x06FF, Script::Arabic},
    {0x0750, 0x077F, Script::Arabic},     {0x0870, 0x08FF, Script::Arabic},
    {0x0900, 0x097F, Script::Devanagari}, {0x0980, 0x09FF, Script::Bengali},
    {0x0B80, 0x0BFF, Script::Tamil},      {0x0E00, 0x0E7F, Script::Thai},
    {0x1100, 0x11FF, Script::CJK},        {0x2E80, 0x2FDF, Script::CJK},
    {0x2FF0, 0x31FF, Script::CJK},        {0x3200, 0x9FFF, Script::CJK},
    {0xA8E0, 0xA8FF, Script::Devanagari}, {0xA960, 0xA97F, Script::CJK},
    {0xAC00, 0xD7FF, Script::CJK},        {0xF900, 0xFAFF, Script::CJK},
    {0xFB1D, 0xFB4F, Script::Hebrew},     {0xFB50, 0xFDFF, Script::Arabic},
    {0xFE30, 0xFE4F, Script::CJK},        {0xFE70, 0xFEFE, Script::Arabic},
    {0xFF00, 0xFFEF, Script::CJK},        {0x20000, 0x3FFFF, Script::CJK},
};

int scriptOf(char32_t c) {
  for (const Block& b : kBlocks)
    if (c >= b.lo && c <= b.hi) return static_cast<int>(b.script);
  return -1;
}

// Marks, joiners and variation selectors belong to the character before them: the cluster they
// form must be shaped by one font.
bool clings(char32_t c) {
  if (c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F)) return true;
  switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
      return true;
    default:
      return false;
  }
}

// Whether the text may hold a right-to-left run: a character of the right-to-left blocks or one
// of the marks and embeddings that open one. Latin text skips the bidirectional algorithm.
bool mayRunRightToLeft(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    if (static_cast<uint8_t>(s[i]) < 0xD6) {  // below U+0580: no right-to-left character
      ++i;
      continue;
    }
    char32_t c = base::NextChar(s, i);
    if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFE) ||
        (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF) || c == 0x200F || c == 0x202B ||
        c == 0x202E || c == 0x2067 || c == 0x061C)
      return true;
  }
  return false;
}

// The text in UTF-16 for ICU, with the byte offset in s of each UTF-16 unit and one past the end.
struct Utf16 {
  std::vector<UChar> text;
  std::vector<size_t> at;
};

Utf16 toUtf16(std::string_view s) {
  Utf16 u;
  u.text.reserve(s.size());
  u.at.reserve(s.size() + 1);
  for (size_t i = 0; i < s.size();) {
    size_t from = i;
    char32_t c = base::NextChar(s, i);
    if (c >= 0x10000) {
      u.text.push_back(static_cast<UChar>(0xD800 + ((c - 0x10000) >> 10)));
      u.at.push_back(from);
      u.text.push_back(static_cast<UChar>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      u.text.push_back(static_cast<UChar>(c));
    }
    u.at.push_back(from);
  }
  u.at.push_back(s.size());
  return u;
}

struct BidiRun {
  size_t from, to;  // bytes of the text
  bool rtl;
};

// The text's runs of one direction in display order, left to right; the paragraph's direction
// comes from its first strong character, left to right when it has none.
std::vector<BidiRun> bidiRuns(std::string_view s) {
  if (!mayRunRightToLeft(s)) return {{0, s.size(), false}};
  Utf16 u = toUtf16(s);
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<UBiDi, void (*)(UBiDi*)> bidi(ubidi_openSized(static_cast<int32_t>(u.text.size()), 0, &err),
                                                ubidi_close);
  if (U_SUCCESS(err))
    ubidi_setPara(bidi.get(), u.text.data(), static_cast<int32_t>(u.text.size()), UBIDI_DEFAULT_LTR, nullptr, &err);
  int32_t n = U_SUCCESS(err) ? ubidi_countRuns(bidi.get(), &err) : 0;
  if (U_FAILURE(err)) return {{0, s.size(), false}};
  std::vector<BidiRun> runs;
  for (int32_t i = 0; i < n; ++i) {
    int32_t start = 0, length = 0;
    UBiDiDirection d = ubidi_getVisualRun(bidi.get(), i, &start, &length);
    runs.push_back({u.at[static_cast<size_t>(start)], u.at[static_cast<size_t>(start + length)], d == UBIDI_RTL});
  }
  return runs;
}

}  // namespace

bool RightToLeft(std::string_view s) {
  if (!mayRunRightToLeft(s)) return false;
  Utf16 u = toUtf16(s);
  return ubidi_getBaseDirection(u.text.data(), static_cast<int32_t>(u.text.size())) == UBIDI_RTL;
}

int Face::fontFor(char32_t c, int prev) {
  if (prev >= 0 && clings(c)) return prev;
  for (size_t i = 0; i < chain_; ++i)
    if (FT_Get_Char_Index(fonts_[i]->ft, c)) return static_cast<int>(i);
  int s = scriptOf(c);
  if (s < 0) return -1;
  Font* f = open(chain_ + static_cast<size_t>(s));
  return f && FT_Get_Char_Index(f->ft, c) ? static_cast<int>(chain_) + s : -1;
}

void Face::shapeRun(std::string_view s, size_t from, size_t to, int font, bool rtl, Shaped& out) {
  hb_buffer_t* buf = hb_buffer_create();
  // The whole text goes in as context, so a run's ends shape as they sit in the text.
  hb_buffer_add_utf8(buf, s.data(), static_cast<int>(s.size()), static_cast<unsigned>(from),
                     static_cast<int>(to - from));
  hb_buffer_set_direction(buf, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  hb_buffer_guess_segment_properties(buf);
  hb_buffer_set_flags(buf, HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
  hb_shape(fonts_[static_cast<size_t>(font)]->hb, buf, nullptr, 0);
  unsigned n = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
  for (unsigned i = 0; i < n; ++i) {
    out.glyphs.push_back({static_cast<uint32_t>(font), info[i].codepoint,
                          static_cast<int32_t>(out.adv + pos[i].x_offset), pos[i].y_offset, info[i].cluster});
    out.adv += pos[i].x_advance;
  }
  hb_buffer_destroy(buf);
}

const Shaped& Face::Shape(std::string_view s) {
  auto it = shaped_.find(std::string(s));
  if (it != shaped_.end()) return it->second;
  Shaped out;
  for (const BidiRun& run : bidiRuns(s)) {
    // Runs of one font each; a character no font has is shaped by the first font, which draws
    // its missing-glyph box, so the reader sees that something is there.
    struct Item {
      size_t from, to;
      int font;
    };
    std::vector<Item> items;
    for (size_t i = run.from; i < run.to;) {
      size_t at = i;
      int f = std::max(fontFor(base::NextChar(s, i), items.empty() ? -1 : items.back().font), 0);
      if (!items.empty() && items.back().font == f) {
        items.back().to = i;
        continue;
      }
      items.push_back({at, i, f});
    }
    // A right-to-left run's first item is its rightmost.
    if (run.rtl) std::reverse(items.begin(), items.end());
    for (const Item& it : items) shapeRun(s, it.from, it.to, it.font, run.rtl, out);
  }
  if (shapedBytes_ > kShapedBytes) {
    shaped_.clear();
    shapedBytes_ = 0;
  }
  shapedBytes_ += s.size() + out.glyphs.size() * sizeof(Placed) + 96;
  return shaped_.emplace(std::string(s), std::move(out)).first->second;
}

}  // namespace ui
