// Embedding one TrueType font in a PDF: cut down to the glyphs the document draws (HarfBuzz's
// subsetter, glyph indices kept, so the text is written with the shaper's own glyph ids), as a
// CID font with the identity encoding and a map from each glyph back to its characters.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <unordered_map>

#include "base/error.h"
#include "pdfout/file.h"

namespace pdfout {

// The glyphs a document draws with one font, each with the characters it stands for (the first
// text it was drawn for; empty when it was never more than part of a cluster).
using glyphUse = std::map<uint32_t, std::string>;

// The objects one embedded font takes: the font, its CID font, its descriptor, the font file and
// the character map, numbered from the font's own number on.
constexpr int kFontObjects = 5;

// Writes the font's objects from number first on. The result is each used glyph's advance in
// thousandths of the em, which the text of a page is positioned against. seed makes the
// subset's name tag differ between the fonts of one file.
base::Result<std::unordered_map<uint32_t, double>> embedFont(pdfFile& f, int first, std::span<const uint8_t> data,
                                                             const glyphUse& use, int seed);

}  // namespace pdfout
