// Shaping: a text is cut into runs by the font that draws each character, and each run is shaped
// by HarfBuzz with that font. Shaped texts are cached per face, since screens measure the same
// words and lines again and again.
#include <algorithm>

#include "base/utf8.h"
#include "ui/fontfile.h"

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

}  // namespace

int Face::fontFor(char32_t c, int prev) {
  if (prev >= 0 && clings(c)) return prev;
  for (size_t i = 0; i < chain_; ++i)
    if (FT_Get_Char_Index(fonts_[i]->ft, c)) return static_cast<int>(i);
  int s = scriptOf(c);
  if (s < 0) return -1;
  Font* f = open(chain_ + static_cast<size_t>(s));
  return f && FT_Get_Char_Index(f->ft, c) ? static_cast<int>(chain_) + s : -1;
}

void Face::shapeRun(std::string_view s, size_t from, size_t to, int font, Shaped& out) {
  hb_buffer_t* buf = hb_buffer_create();
  // The whole text goes in as context, so a run's ends shape as they sit in the text.
  hb_buffer_add_utf8(buf, s.data(), static_cast<int>(s.size()), static_cast<unsigned>(from),
                     static_cast<int>(to - from));
  hb_buffer_guess_segment_properties(buf);
  hb_buffer_set_flags(buf, HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
  hb_shape(fonts_[static_cast<size_t>(font)]->hb, buf, nullptr, 0);
  unsigned n = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
  for (unsigned i = 0; i < n; ++i) {
    out.glyphs.push_back({static_cast<uint32_t>(font), info[i].codepoint,
                          static_cast<int32_t>(out.adv + pos[i].x_offset), pos[i].y_offset});
    out.adv += pos[i].x_advance;
  }
  hb_buffer_destroy(buf);
}

const Shaped& Face::Shape(std::string_view s) {
  auto it = shaped_.find(std::string(s));
  if (it != shaped_.end()) return it->second;
  Shaped out;
  // Runs of one font each; a character no font has is shaped by the first font, which draws
  // its missing-glyph box, so the reader sees that something is there.
  size_t start = 0;
  int cur = -1;
  for (size_t i = 0; i < s.size();) {
    size_t at = i;
    int f = std::max(fontFor(base::NextChar(s, i), cur), 0);
    if (f == cur) continue;
    if (cur >= 0) shapeRun(s, start, at, cur, out);
    start = at, cur = f;
  }
  if (cur >= 0) shapeRun(s, start, s.size(), cur, out);
  if (shapedBytes_ > kShapedBytes) {
    shaped_.clear();
    shapedBytes_ = 0;
  }
  shapedBytes_ += s.size() + out.glyphs.size() * sizeof(Placed) + 96;
  return shaped_.emplace(std::string(s), std::move(out)).first->second;
}

}  // namespace ui
