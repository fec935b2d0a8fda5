// Built-in fonts: TrueType faces held in the program, rasterised by FreeType with full hinting.
// A face draws each character from the first font of its chain that has it (the family's face,
// then a symbol font), and measures it with that same font. Every glyph is rendered once per face
// and kept, so drawing a screen never rasterises twice.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/image.h"

namespace ui {

// The three faces of the family, and the font that supplies the symbols they lack.
enum class Style { Regular, Bold, Italic, Fallback };

// The faces of the scripts the family does not cover, in the order a character is looked up.
enum class Script { Arabic, Hebrew, Devanagari, Bengali, Tamil, Thai, CJK, Count };
constexpr size_t kScripts = static_cast<size_t>(Script::Count);

// The TrueType data of one built-in font (compiled into the program).
std::span<const uint8_t> FontData(Style s);
std::span<const uint8_t> ScriptFontData(Script s);

// The TrueType data a renderer's faces are made from. The built-in family is the program's; the
// screens gallery also makes renderers from other families to compare them.
struct Family {
  std::span<const uint8_t> regular, bold, italic;
  std::span<const uint8_t> fallback;  // may be empty: no second font
  std::span<const uint8_t> Data(Style s) const;
};
Family BuiltInFamily();

// One rendered glyph: an 8-bit coverage bitmap placed relative to the pen on the baseline.
struct Glyph {
  int left = 0;     // from the pen to the bitmap's left column
  int top = 0;      // from the baseline up to the bitmap's top row
  int w = 0, h = 0;
  int adv = 0;      // hinted advance in 1/64 pixel
  std::vector<uint8_t> cov;  // w * h coverage values
};

struct ftLib;  // the FreeType library handle, shared by every face of a renderer

// A parsed font at one pixel size (the em height), with the fonts that stand in for the
// characters it lacks, and one glyph cache for all of them. Not thread-safe: a renderer is used
// under the application lock.
class Face {
 public:
  // chain: the face's own font first, then its fallbacks in the order they are asked.
  Face(std::shared_ptr<ftLib> lib, std::span<const std::span<const uint8_t>> chain, int px);
  ~Face();
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  int Size() const { return px_; }
  int Ascent() const { return ascent_; }    // pixels above the baseline (of the face's own font)
  int Descent() const { return descent_; }  // pixels below the baseline (positive)
  int Height() const { return height_; }    // the font's own line distance

  // Advance width of the whole text in pixels, rounded up.
  int Width(std::string_view s);
  // Advance width of the text in 1/64 pixel (sums of these add up exactly).
  long Advance(std::string_view s);
  // Whether a font of the chain maps the character to a glyph of its own.
  bool Has(char32_t c) const;
  // Blends the text's coverage in colour c over the image, baseline starting at (x, y).
  void Draw(base::Image& img, base::Color c, int x, int y, std::string_view s);

  const Glyph& glyph(char32_t c);
  // Glyphs rasterised so far (for tests and benchmarks of the cache).
  size_t Rendered() const { return rendered_; }

 private:
  // The font of the chain that draws c (index into faces_) and its glyph index there; a character
  // no font has gets the first font's missing-glyph box (index 0).
  std::pair<size_t, unsigned> find(char32_t c) const;

  std::shared_ptr<ftLib> lib_;
  std::vector<void*> faces_;  // FT_Face each, kept opaque so FreeType's headers stay out of ours
  int px_ = 0, ascent_ = 0, descent_ = 0, height_ = 0;
  std::vector<const Glyph*> ascii_;  // fast path for the first 256 code points
  std::unordered_map<uint64_t, Glyph> cache_;  // by font of the chain and glyph index
  size_t rendered_ = 0;
};

std::shared_ptr<ftLib> NewFontLib();

// face(font data, size): a face of size px (points at 72 dpi), with the fallback font (when not
// empty) for the characters the font lacks. The built-in data always parses; a parse failure
// stops the program.
std::unique_ptr<Face> face(std::shared_ptr<ftLib> lib, std::span<const uint8_t> data, int px,
                           std::span<const uint8_t> fallback = {});

}  // namespace ui
