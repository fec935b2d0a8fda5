// FreeType faces with full hinting and a per-face cache of rendered glyphs.
#include "ui/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/utf8.h"

namespace ui {

struct ftLib {
  FT_Library lib = nullptr;
  ~ftLib() {
    if (lib) FT_Done_FreeType(lib);
  }
};

namespace {

[[noreturn]] void fatal(const char* what, FT_Error err) {
  std::fprintf(stderr, "fonts: %s failed (FreeType error %d)\n", what, err);
  std::abort();
}

FT_Face ft(void* p) { return static_cast<FT_Face>(p); }

}  // namespace

std::shared_ptr<ftLib> NewFontLib() {
  auto l = std::make_shared<ftLib>();
  if (FT_Error err = FT_Init_FreeType(&l->lib)) fatal("FT_Init_FreeType", err);
  // The older TrueType interpreter hints in both directions: stems land on whole pixels, which
  // keeps text crisp on the e-ink panel, and advances become whole pixels too.
  FT_UInt version = TT_INTERPRETER_VERSION_35;
  FT_Property_Set(l->lib, "truetype", "interpreter-version", &version);
  return l;
}

Face::Face(std::shared_ptr<ftLib> lib, std::span<const std::span<const uint8_t>> chain, int px)
    : lib_(std::move(lib)), px_(px), ascii_(256, nullptr) {
  for (std::span<const uint8_t> data : chain) {
    if (data.empty()) continue;
    FT_Face f = nullptr;
    if (FT_Error err = FT_New_Memory_Face(lib_->lib, data.data(), static_cast<FT_Long>(data.size()), 0, &f))
      fatal("FT_New_Memory_Face", err);
    faces_.push_back(f);
    // Points at 72 dpi: the size is the em height in pixels, the same for every font of the chain.
    if (FT_Error err = FT_Set_Char_Size(f, 0, px * 64, 72, 72)) fatal("FT_Set_Char_Size", err);
  }
  if (faces_.empty()) fatal("a face without font data", 0);
  FT_Face f = ft(faces_[0]);
  ascent_ = static_cast<int>((f->size->metrics.ascender + 63) >> 6);
  descent_ = static_cast<int>((-f->size->metrics.descender + 63) >> 6);
  height_ = static_cast<int>((f->size->metrics.height + 63) >> 6);
}

Face::~Face() {
  for (void* f : faces_) FT_Done_Face(ft(f));
}

bool Face::Has(char32_t c) const {
  // Fonts often map control characters to an invisible glyph; they are still no text to draw.
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return false;
  return find(c).second != 0;
}

std::pair<size_t, unsigned> Face::find(char32_t c) const {
  for (size_t i = 0; i < faces_.size(); ++i)
    if (FT_UInt idx = FT_Get_Char_Index(ft(faces_[i]), c)) return {i, idx};
  return {0, 0};
}

const Glyph& Face::glyph(char32_t c) {
  if (c < 256 && ascii_[c]) return *ascii_[c];
  // Cached by font and glyph index, so the cache never outgrows the fonts: every character without
  // a glyph anywhere shares the first font's missing-glyph box.
  auto [font, idx] = find(c);
  const uint64_t key = static_cast<uint64_t>(font) << 32 | idx;
  FT_Face f = ft(faces_[font]);
  auto it = cache_.find(key);
  if (it != cache_.end()) {
    if (c < 256) ascii_[c] = &it->second;
    return it->second;
  }
  Glyph g;
  if (FT_Load_Glyph(f, idx, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) == 0 &&
      FT_Render_Glyph(f->glyph, FT_RENDER_MODE_NORMAL) == 0) {
    FT_GlyphSlot s = f->glyph;
    g.adv = static_cast<int>(s->advance.x);
    g.left = s->bitmap_left;
    g.top = s->bitmap_top;
    g.w = static_cast<int>(s->bitmap.width);
    g.h = static_cast<int>(s->bitmap.rows);
    g.cov.resize(static_cast<size_t>(g.w) * g.h);
    for (int y = 0; y < g.h; ++y) {
      const unsigned char* src = s->bitmap.buffer + static_cast<ptrdiff_t>(y) * s->bitmap.pitch;
      std::copy(src, src + g.w, g.cov.begin() + static_cast<ptrdiff_t>(y) * g.w);
    }
  }
  ++rendered_;
  const Glyph& stored = cache_.emplace(key, std::move(g)).first->second;
  if (c < 256) ascii_[c] = &stored;
  return stored;
}

long Face::Advance(std::string_view s) {
  long adv = 0;
  for (size_t i = 0; i < s.size();) adv += glyph(base::NextChar(s, i)).adv;
  return adv;
}

int Face::Width(std::string_view s) { return static_cast<int>((Advance(s) + 63) / 64); }

void Face::Draw(base::Image& img, base::Color c, int x, int y, std::string_view s) {
  // Most of a page's text lands on white paper: the colour each coverage gives there is worked
  // out once per call, with the same rounding as the general blend below.
  std::array<std::array<uint8_t, 4>, 256> onWhite;
  for (unsigned a = 0; a < 256; ++a) {
    unsigned na = 255 - a;
    onWhite[a] = {static_cast<uint8_t>((c.r * a + 255 * na + 127) / 255),
                  static_cast<uint8_t>((c.g * a + 255 * na + 127) / 255),
                  static_cast<uint8_t>((c.b * a + 255 * na + 127) / 255),
                  static_cast<uint8_t>(a + (255 * na + 127) / 255)};
  }
  static constexpr uint8_t kWhite[4] = {255, 255, 255, 255};
  long pen = static_cast<long>(x) * 64;
  for (size_t i = 0; i < s.size();) {
    const Glyph& g = glyph(base::NextChar(s, i));
    // Advances never go left, so once the pen is well past the right edge nothing more shows.
    if ((pen >> 6) > img.width + 256) break;
    int gx = static_cast<int>(pen >> 6) + g.left;
    int gy = y - g.top;
    pen += g.adv;
    // Clip the bitmap to the image.
    int x0 = std::max(0, -gx), y0 = std::max(0, -gy);
    int x1 = std::min(g.w, img.width - gx), y1 = std::min(g.h, img.height - gy);
    for (int row = y0; row < y1; ++row) {
      const uint8_t* cov = g.cov.data() + static_cast<size_t>(row) * g.w;
      uint8_t* dst = img.Row(gy + row);
      for (int col = x0; col < x1; ++col) {
        unsigned a = cov[col];
        if (a == 0) continue;
        uint8_t* p = dst + static_cast<ptrdiff_t>(gx + col) * 4;
        if (std::memcmp(p, kWhite, 4) == 0) {
          std::memcpy(p, onWhite[a].data(), 4);
          continue;
        }
        if (a == 255) {
          p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
          continue;
        }
        unsigned na = 255 - a;
        p[0] = static_cast<uint8_t>((c.r * a + p[0] * na + 127) / 255);
        p[1] = static_cast<uint8_t>((c.g * a + p[1] * na + 127) / 255);
        p[2] = static_cast<uint8_t>((c.b * a + p[2] * na + 127) / 255);
        p[3] = static_cast<uint8_t>(a + (p[3] * na + 127) / 255);
      }
    }
  }
}

std::unique_ptr<Face> face(std::shared_ptr<ftLib> lib, std::span<const uint8_t> data, int px,
                           std::span<const uint8_t> fallback) {
  const std::span<const uint8_t> chain[] = {data, fallback};
  return std::make_unique<Face>(std::move(lib), chain, px);
}

std::span<const uint8_t> Family::Data(Style s) const {
  switch (s) {
    case Style::Regular:
      return regular;
    case Style::Bold:
      return bold;
    case Style::Italic:
      return italic;
    case Style::Fallback:
      return fallback;
  }
  return regular;
}

Family BuiltInFamily() {
  return {FontData(Style::Regular), FontData(Style::Bold), FontData(Style::Italic), FontData(Style::Fallback)};
}

}  // namespace ui
