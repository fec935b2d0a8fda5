// The text cleaner every outside text passes through before it is measured or drawn, and the
// upper-casing of titles.
#include "ui/text.h"
#include "ui/ui.h"
#include "base/utf8.h"

namespace ui {

std::string Renderer::clean(std::string_view s) const {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t c = base::NextChar(s, i);
    switch (c) {
      case '\t': case '\n': case 0x00A0: case 0x2002: case 0x2003: case 0x2009: case 0x202F:
        c = ' ';
        break;
      case 0x00AD: case 0x200B: case 0xFEFF:
        continue;
      default:
        break;
    }
    // Control characters are no text; anything else stays, and a character no font has is drawn
    // as the missing-glyph box rather than dropped without trace. The joiners stay for shaping.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) continue;
    base::AppendChar(out, c);
  }
  return out;
}

namespace {

char32_t upperChar(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c < 0x80) return c;
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
  if (c == 0xFF) return 0x178;
  // Latin Extended-A pairs its capitals and small letters; the parity of the pair flips twice.
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c & 1 ? c - 1 : c;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return c & 1 ? c : c - 1;
  if (c == 0x3C2) return 0x3A3;  // final sigma
  if (c >= 0x3B1 && c <= 0x3CB) return c - 32;
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return c - 37;
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return c - 63;
  if (c >= 0x430 && c <= 0x44F) return c - 32;
  if (c >= 0x450 && c <= 0x45F) return c - 80;
  if (c == 0x491) return 0x490;
  return c;
}

}  // namespace

std::string upper(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) base::AppendChar(out, upperChar(base::NextChar(s, i)));
  return out;
}

}  // namespace ui
