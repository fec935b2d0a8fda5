// A document as the PDF writer lays it down: pages of text drawn with glyphs of embedded
// TrueType fonts, pictures and filled boxes. Text stays text in the file (each font cut down to
// the glyphs the document uses, with the characters each glyph stands for), so a reader can
// select, search and highlight it, and it is sharp at every zoom.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/image.h"

namespace pdfout {

// Coordinates are in points from the page's top left corner, y downwards.
struct Glyph {
  uint32_t id = 0;   // the glyph's index in its font, as the shaper chose it
  double x = 0, y = 0;  // the pen on the baseline where the glyph is drawn
  std::string text;  // the characters it stands for (UTF-8); empty for the later glyphs of a cluster
};

// Glyphs of one font at one size and colour.
struct Text {
  int font = 0;  // index into Document::fonts
  double size = 0;
  base::Color color;
  std::vector<Glyph> glyphs;
};

struct Picture {
  std::shared_ptr<const base::Image> img;  // the same picture on several pages is stored once
  double x = 0, y = 0, w = 0, h = 0;
};

struct Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  base::Color color;
};

struct Page {
  std::vector<Text> texts;
  std::vector<Picture> pictures;
  std::vector<Box> boxes;
};

struct Document {
  std::string title;  // shown by readers as the document's name
  double width = 0, height = 0;  // every page's size
  std::vector<std::span<const uint8_t>> fonts;  // TrueType data, kept alive by the caller
  std::vector<Page> pages;
};

// The document as a PDF file. Fails with "nothing to export" for a document without pages, and
// when a font cannot be cut down or a picture cannot be encoded.
base::Result<std::string> Render(const Document& doc);

}  // namespace pdfout
