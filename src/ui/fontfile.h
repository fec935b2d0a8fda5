// One opened font of a Face: FreeType's face at the Face's size, and HarfBuzz's font over it.
// Internal to the font code (font.cpp draws with it, shape.cpp shapes with it).
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include "ui/font.h"

namespace ui {

struct Face::Font {
  FT_Face ft = nullptr;
  hb_font_t* hb = nullptr;
  ~Font() {
    if (hb) hb_font_destroy(hb);
    if (ft) FT_Done_Face(ft);
  }
};

// The load flags every glyph is hinted, measured and rendered with: HarfBuzz's advances then
// match the drawn glyphs'.
constexpr FT_Int32 kLoadFlags = FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL;

}  // namespace ui
