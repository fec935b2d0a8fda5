// FreeType faces with full hinting, opened on first need, and a per-face cache of rendered glyphs.
#include "ui/font.h"

#include "ui/fontfile.h"
#include FT_DRIVER_H
#include FT_MODULE_H

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "base/utf8.h"

namespace ui {

struct ftLib {
  FT_Library lib = nullptr;
  // HarfBuzz's view of each font's tables, one per font whatever the size: the faces of a
  // renderer share the tables and the shaping plans made from them, each read and checked once.
  std::map<const uint8_t*, hb_face_t*> tables;
  ~ftLib() {
    for (auto& [data, face] : tables) hb_face_destroy(face);
    if (lib) FT_Done_FreeType(lib);
  }
  hb_face_t* Tables(std::span<const uint8_t> data) {
    hb_face_t*& face = tables[data.data()];
    if (!face) {
      // The data is the program's own and outlives the library: HarfBuzz reads it in place.
      hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data.data()), static_cast<unsigned>(data.size()),
                                       HB_MEMORY_MODE_READONLY, nullptr, nullptr);
      face = hb_face_create(blob, 0);
      hb_blob_destroy(blob);
    }
    return face;
  }
};

namespace {

[[noreturn]] void fatal(const char* what, FT_Error err) {
  std::fprintf(stderr, "fonts: %s failed (FreeType error %d)\n", what, err);
  std::abort();
}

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

namespace {

// Which font of which face a HarfBuzz font measures with.
struct advanceSource {
  Face* face;
  uint32_t font;
};

void advances(hb_font_t*, void* data, unsigned count, const hb_codepoint_t* glyph, unsigned glyphStride,
              hb_position_t* adv, unsigned advStride, void*) {
  auto* src = static_cast<advanceSource*>(data);
  for (unsigned i = 0; i < count; ++i) {
    *adv = src->face->glyphAt(src->font, *glyph).adv;
    glyph = reinterpret_cast<const hb_codepoint_t*>(reinterpret_cast<const char*>(glyph) + glyphStride);
    adv = reinterpret_cast<hb_position_t*>(reinterpret_cast<char*>(adv) + advStride);
  }
}

hb_position_t advance(hb_font_t* font, void* data, hb_codepoint_t glyph, void* user) {
  hb_position_t adv = 0;
  advances(font, data, 1, &glyph, 0, &adv, 0, user);
  return adv;
}

// Advances come from the face's own glyph cache: a hinted advance costs as much as hinting the
// glyph, and a glyph that is measured is nearly always drawn too, so each is hinted once.
hb_font_funcs_t* advanceFuncs() {
  static hb_font_funcs_t* funcs = [] {
    hb_font_funcs_t* f = hb_font_funcs_create();
    hb_font_funcs_set_glyph_h_advance_func(f, advance, nullptr, nullptr);
    hb_font_funcs_set_glyph_h_advances_func(f, advances, nullptr, nullptr);
    hb_font_funcs_make_immutable(f);
    return f;
  }();
  return funcs;
}

// The font as font number i of the face: FreeType's face at the face's size, and HarfBuzz's font
// over it, which shapes with the library's tables of the font, asks the face for advances and
// FreeType (its parent) for everything else.
std::unique_ptr<Face::Font> openFont(ftLib& lib, std::span<const uint8_t> data, int px, Face* face, uint32_t i) {
  auto f = std::make_unique<Face::Font>();
  // The data is the program's own, mapped with it: FreeType reads it in place, copying nothing.
  if (FT_Error err = FT_New_Memory_Face(lib.lib, data.data(), static_cast<FT_Long>(data.size()), 0, &f->ft))
    fatal("FT_New_Memory_Face", err);
  // Points at 72 dpi: the size is the em height in pixels, the same for every font of a face.
  if (FT_Error err = FT_Set_Char_Size(f->ft, 0, px * 64, 72, 72)) fatal("FT_Set_Char_Size", err);
  hb_font_t* ft = hb_ft_font_create_referenced(f->ft);
  hb_ft_font_set_load_flags(ft, kLoadFlags);
  f->hb = hb_font_create(lib.Tables(data));
  // At the parent's scale, what the parent answers passes through unchanged.
  int xs = 0, ys = 0;
  unsigned xp = 0, yp = 0;
  hb_font_get_scale(ft, &xs, &ys);
  hb_font_set_scale(f->hb, xs, ys);
  hb_font_get_ppem(ft, &xp, &yp);
  hb_font_set_ppem(f->hb, xp, yp);
  hb_font_set_ptem(f->hb, hb_font_get_ptem(ft));
  hb_font_set_parent(f->hb, ft);
  hb_font_destroy(ft);  // the font keeps its parent
  hb_font_set_funcs(f->hb, advanceFuncs(), new advanceSource{face, i},
                    [](void* p) { delete static_cast<advanceSource*>(p); });
  return f;
}

}  // namespace

Face::Face(std::shared_ptr<ftLib> lib, std::span<const std::span<const uint8_t>> chain,
           std::span<const std::span<const uint8_t>> scripts, int px)
    : lib_(std::move(lib)), px_(px), ascii_(256, nullptr) {
  for (std::span<const uint8_t> data : chain)
    if (!data.empty()) {
      fonts_.push_back(openFont(*lib_, data, px, this, static_cast<uint32_t>(fonts_.size())));
      data_.push_back(data);
    }
  if (fonts_.empty()) fatal("a face without font data", 0);
  chain_ = fonts_.size();
  for (std::span<const uint8_t> data : scripts) {
    data_.push_back(data);
    fonts_.push_back(nullptr);
  }
  FT_Face f = fonts_[0]->ft;
  ascent_ = static_cast<int>((f->size->metrics.ascender + 63) >> 6);
  descent_ = static_cast<int>((-f->size->metrics.descender + 63) >> 6);
  height_ = static_cast<int>((f->size->metrics.height + 63) >> 6);
}

Face::~Face() = default;

Face::Font* Face::open(size_t i) {
  if (i >= fonts_.size()) return nullptr;
  if (!fonts_[i] && i >= chain_ && !data_[i].empty()) fonts_[i] = openFont(*lib_, data_[i], px_, this, static_cast<uint32_t>(i));
  return fonts_[i].get();
}

std::span<const uint8_t> Face::Data(uint32_t font) const { return font < data_.size() ? data_[font] : std::span<const uint8_t>{}; }

bool Face::Has(char32_t c) {
  // Fonts often map control characters to an invisible glyph; they are still no text to draw.
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return false;
  return fontFor(c, -1) >= 0;
}

const Glyph& Face::glyph(char32_t c) {
  if (c < 256 && ascii_[c]) return *ascii_[c];
  // Every character without a glyph anywhere shares the first font's missing-glyph box.
  int font = fontFor(c, -1);
  unsigned idx = font < 0 ? 0 : FT_Get_Char_Index(fonts_[static_cast<size_t>(font)]->ft, c);
  const Glyph& g = glyphAt(static_cast<uint32_t>(std::max(font, 0)), idx);
  if (c < 256) ascii_[c] = &g;
  return g;
}

const Glyph& Face::glyphAt(uint32_t font, uint32_t idx) {
  // Cached by font and glyph index, so the cache never outgrows the fonts.
  const uint64_t key = static_cast<uint64_t>(font) << 32 | idx;
  auto it = cache_.find(key);
  if (it != cache_.end()) return it->second;
  if (glyphBytes_ > kGlyphBytes) {
    cache_.clear();
    std::fill(ascii_.begin(), ascii_.end(), nullptr);
    glyphBytes_ = 0;
  }
  Glyph g;
  Font* fo = open(font);
  FT_Face f = fo ? fo->ft : fonts_[0]->ft;
  // The advance is the loaded glyph's, as shaping measures it, even if it cannot be rendered.
  const bool loaded = FT_Load_Glyph(f, idx, kLoadFlags) == 0;
  if (loaded) g.adv = static_cast<int>(f->glyph->advance.x);
  if (loaded && FT_Render_Glyph(f->glyph, FT_RENDER_MODE_NORMAL) == 0) {
    FT_GlyphSlot s = f->glyph;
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
  glyphBytes_ += sizeof(Glyph) + 32 + g.cov.size();
  return cache_.emplace(key, std::move(g)).first->second;
}

long Face::Advance(std::string_view s) {
  if (s.size() <= kShapeBytes) return Shape(s).adv;
  // No screen shows a line this long; hostile mail may still hold one, measured here unshaped
  // (each character's own advance), which costs a lookup per character rather than shaping it.
  long adv = 0;
  for (size_t i = 0; i < s.size();) adv += glyph(base::NextChar(s, i)).adv;
  return adv;
}

int Face::Width(std::string_view s) { return static_cast<int>((Advance(s) + 63) / 64); }

namespace {

// Blends one glyph's coverage at (gx, gy), its top-left corner, clipped to the image.
void blend(base::Image& img, const Glyph& g, int gx, int gy, base::Color c,
           const std::array<std::array<uint8_t, 4>, 256>& onWhite) {
  static constexpr uint8_t kWhite[4] = {255, 255, 255, 255};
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

}  // namespace

void Face::Draw(base::Image& img, base::Color c, int x, int y, std::string_view s) {
  // Most of a page's text lands on white paper: the colour each coverage gives there is worked
  // out once per call, with the same rounding as the general blend.
  std::array<std::array<uint8_t, 4>, 256> onWhite;
  for (unsigned a = 0; a < 256; ++a) {
    unsigned na = 255 - a;
    onWhite[a] = {static_cast<uint8_t>((c.r * a + 255 * na + 127) / 255),
                  static_cast<uint8_t>((c.g * a + 255 * na + 127) / 255),
                  static_cast<uint8_t>((c.b * a + 255 * na + 127) / 255),
                  static_cast<uint8_t>(a + (255 * na + 127) / 255)};
  }
  // Rendering a glyph below may empty the glyph cache but never the shaped texts.
  // Of a text longer than any line, only the beginning can be seen.
  if (s.size() > kShapeBytes) {
    size_t cut = kShapeBytes;
    while (cut > 0 && (static_cast<uint8_t>(s[cut]) & 0xC0) == 0x80) --cut;
    s = s.substr(0, cut);
  }
  const Shaped& shaped = Shape(s);
  const long origin = static_cast<long>(x) * 64;
  for (const Placed& p : shaped.glyphs) {
    long pen = origin + p.x;
    // Glyphs come left to right, so once the pen is well past the right edge nothing more shows.
    if ((pen >> 6) > img.width + 256) break;
    const Glyph& g = glyphAt(p.font, p.index);
    blend(img, g, static_cast<int>(pen >> 6) + g.left, y - static_cast<int>(p.y >> 6) - g.top, c, onWhite);
  }
}

std::unique_ptr<Face> face(std::shared_ptr<ftLib> lib, std::span<const uint8_t> data, int px,
                           std::span<const uint8_t> fallback, std::span<const std::span<const uint8_t>> scripts) {
  const std::span<const uint8_t> chain[] = {data, fallback};
  return std::make_unique<Face>(std::move(lib), chain, scripts, px);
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
  Family f{FontData(Style::Regular), FontData(Style::Bold), FontData(Style::Italic), FontData(Style::Fallback)};
  for (size_t i = 0; i < kScripts; ++i) f.scripts[i] = ScriptFontData(static_cast<Script>(i));
  return f;
}

}  // namespace ui
