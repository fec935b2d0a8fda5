// Built-in fonts: TrueType faces held in the program, shaped by HarfBuzz and rasterised by FreeType
// with full hinting. A face splits text into runs by the font that draws them (the family's face,
// then a symbol font, then the face of the character's script) and shapes each run with that
// font, so letters join, clusters form and pairs kern. Rendered glyphs and shaped texts are kept
// in caches of bounded size, so drawing a screen again rasterises and shapes nothing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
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
  std::array<std::span<const uint8_t>, kScripts> scripts{};  // each may be empty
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

// One glyph of a shaped text: which font of the face draws it, and where, in 1/64 pixel from the
// pen's start on the baseline (y up). Glyphs are in drawing order, left to right.
struct Placed {
  uint32_t font = 0, index = 0;
  int32_t x = 0, y = 0;
  uint32_t cluster = 0;  // byte offset in the text of the characters the glyph stands for
};
struct Shaped {
  std::vector<Placed> glyphs;
  long adv = 0;  // the whole text's advance in 1/64 pixel
};

// A parsed font at one pixel size (the em height), with the fonts that stand in for the
// characters it lacks, and one glyph cache for all of them. Not thread-safe: a renderer is used
// under the application lock.
class Face {
 public:
  // chain: the face's own font first, then its fallbacks in the order they are asked; scripts:
  // the faces of other scripts, opened only when a text first needs one.
  Face(std::shared_ptr<ftLib> lib, std::span<const std::span<const uint8_t>> chain,
       std::span<const std::span<const uint8_t>> scripts, int px);
  ~Face();
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  int Size() const { return px_; }
  int Ascent() const { return ascent_; }    // pixels above the baseline (of the face's own font)
  int Descent() const { return descent_; }  // pixels below the baseline (positive)
  int Height() const { return height_; }    // the font's own line distance

  // Advance width of the whole text in pixels, rounded up.
  int Width(std::string_view s);
  // Advance width of the shaped text in 1/64 pixel (unshaped beyond kShapeBytes).
  long Advance(std::string_view s);
  // Whether a font of the face maps the character to a glyph of its own.
  bool Has(char32_t c);
  // Blends the text's coverage in colour c over the image, baseline starting at (x, y).
  void Draw(base::Image& img, base::Color c, int x, int y, std::string_view s);

  // The text shaped: valid until the next call on this face.
  const Shaped& Shape(std::string_view s);
  // The glyph of one character on its own (unshaped), and a glyph by font and index.
  const Glyph& glyph(char32_t c);
  const Glyph& glyphAt(uint32_t font, uint32_t index);
  // The TrueType data of a font of the face (Placed::font), so a document can embed what it
  // draws; empty for a number the face does not have.
  std::span<const uint8_t> Data(uint32_t font) const;
  // Glyphs rasterised so far, and the bytes the caches hold (for tests and benchmarks).
  size_t Rendered() const { return rendered_; }
  size_t CachedBytes() const { return glyphBytes_ + shapedBytes_; }

  // Each cache is emptied when it grows past its limit: a page of CJK text holds a few hundred
  // distinct glyphs, and a long session must not keep every one it ever drew.
  static constexpr size_t kGlyphBytes = 4 << 20, kShapedBytes = 1 << 20;
  // Texts up to this length are shaped; a longer one is measured per character and drawn from
  // its beginning, as no screen line holds more.
  static constexpr size_t kShapeBytes = 4096;

  struct Font;  // one opened font of the face (the font code's own)

 private:
  // The font that draws c (index into fonts_), or -1 when none has it; a mark or joiner stays
  // with the font before it (prev), so a cluster is shaped by one font.
  int fontFor(char32_t c, int prev);
  Font* open(size_t i);
  void shapeRun(std::string_view s, size_t from, size_t to, int font, bool rtl, Shaped& out);

  std::shared_ptr<ftLib> lib_;
  std::vector<std::unique_ptr<Font>> fonts_;  // chain first, then one slot per script
  size_t chain_ = 0;
  std::vector<std::span<const uint8_t>> data_;  // every font's data, by its number in fonts_
  int px_ = 0, ascent_ = 0, descent_ = 0, height_ = 0;
  std::vector<const Glyph*> ascii_;  // fast path for the first 256 code points
  std::unordered_map<uint64_t, Glyph> cache_;  // by font of the face and glyph index
  std::unordered_map<std::string, Shaped> shaped_;
  size_t glyphBytes_ = 0, shapedBytes_ = 0, rendered_ = 0;
};

std::shared_ptr<ftLib> NewFontLib();

// face(font data, size): a face of size px (points at 72 dpi), with the fallback font (when not
// empty) and the script faces for the characters the font lacks. The built-in data always
// parses; a parse failure stops the program.
std::unique_ptr<Face> face(std::shared_ptr<ftLib> lib, std::span<const uint8_t> data, int px,
                           std::span<const uint8_t> fallback = {},
                           std::span<const std::span<const uint8_t>> scripts = {});

}  // namespace ui
