// Built-in fonts: TrueType faces held in the program, rasterised by FreeType with full hinting.
// Every glyph is rendered once per face and kept, so drawing a screen never rasterises twice.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/image.h"

namespace ui {

// The three built-in faces of the family.
enum class Style { Regular, Bold, Italic };

// The TrueType data of one built-in face (compiled into the program).
std::span<const uint8_t> FontData(Style s);

// One rendered glyph: an 8-bit coverage bitmap placed relative to the pen on the baseline.
struct Glyph {
  int left = 0;     // from the pen to the bitmap's left column
  int top = 0;      // from the baseline up to the bitmap's top row
  int w = 0, h = 0;
  int adv = 0;      // hinted advance in 1/64 pixel
  std::vector<uint8_t> cov;  // w * h coverage values
};

struct ftLib;  // the FreeType library handle, shared by every face of a renderer

// A parsed font at one pixel size (the em height), with its glyph cache. Not thread-safe: a
// renderer is used under the application lock.
class Face {
 public:
  Face(std::shared_ptr<ftLib> lib, std::span<const uint8_t> data, int px);
  ~Face();
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  int Size() const { return px_; }
  int Ascent() const { return ascent_; }    // pixels above the baseline
  int Descent() const { return descent_; }  // pixels below the baseline (positive)
  int Height() const { return height_; }    // the font's own line distance

  // Advance width of the whole text in pixels, rounded up.
  int Width(std::string_view s);
  // Advance width of the text in 1/64 pixel (sums of these add up exactly).
  long Advance(std::string_view s);
  // Whether the font maps the character to a glyph of its own.
  bool Has(char32_t c) const;
  // Blends the text's coverage in colour c over the image, baseline starting at (x, y).
  void Draw(base::Image& img, base::Color c, int x, int y, std::string_view s);

  const Glyph& glyph(char32_t c);
  // Glyphs rasterised so far (for tests and benchmarks of the cache).
  size_t Rendered() const { return rendered_; }

 private:
  std::shared_ptr<ftLib> lib_;
  void* face_ = nullptr;  // FT_Face, kept opaque so FreeType's headers stay out of ours
  int px_ = 0, ascent_ = 0, descent_ = 0, height_ = 0;
  std::vector<const Glyph*> ascii_;  // fast path for the first 256 code points
  std::unordered_map<unsigned, Glyph> cache_;  // by glyph index
  size_t rendered_ = 0;
};

std::shared_ptr<ftLib> NewFontLib();

// face(font data, size): a face of size px (points at 72 dpi). The built-in data always parses;
// a parse failure stops the program.
std::unique_ptr<Face> face(std::shared_ptr<ftLib> lib, std::span<const uint8_t> data, int px);

}  // namespace ui
