/*
 * Turns one TrueType font, and the glyphs a document draws with it, into the five PDF objects of a
 * CID font. embedFont opens the caller's font bytes with HarfBuzz, has subset cut the font to the
 * used glyphs with their indices kept, and reads each glyph's advance for the widths array and the
 * returned table. subsetName, bbox and cmap supply the name, the box and the glyph-to-character
 * map, and the objects go out in a fixed order from number first on.
 */
#include "pdfout/embed.h"

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include <memory>
#include <vector>


namespace pdfout {
namespace {

// A deleter bound to a HarfBuzz destroy function, so each handle below frees its object when it
// leaves scope.
template <class T, void (*Free)(T*)>
struct hbFree {
  void operator()(T* p) const { Free(p); }
};
using blobPtr = std::unique_ptr<hb_blob_t, hbFree<hb_blob_t, hb_blob_destroy>>;
using facePtr = std::unique_ptr<hb_face_t, hbFree<hb_face_t, hb_face_destroy>>;
using fontPtr = std::unique_ptr<hb_font_t, hbFree<hb_font_t, hb_font_destroy>>;
using inputPtr = std::unique_ptr<hb_subset_input_t, hbFree<hb_subset_input_t, hb_subset_input_destroy>>;

// A map entry may hold no more than 256 bytes; a cluster stands for a few characters at most.
constexpr size_t kMaxUnits = 120;

// Builds the ToUnicode map: one bfchar entry per used glyph that has text, mapping the
// four-hex-digit glyph id to its characters in UTF-16. Glyphs with empty text, the later ones of a
// cluster, get no entry.
std::string cmap(const glyphUse& use) {
  std::vector<std::string> entries;
  for (const auto& [id, text] : use)
    if (!text.empty()) entries.push_back(Cat({"<", Hex4(id), "> <", Utf16Hex(text, kMaxUnits), ">\n"}));
  std::string out =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  // A block of the map holds at most 100 entries.
  for (size_t i = 0; i < entries.size(); i += 100) {
    // Entries go out in blocks of up to 100, each headed by its count: 250 entries make blocks of
    // 100, 100 and 50.
    const size_t n = std::min<size_t>(100, entries.size() - i);
    out += std::to_string(n) + " beginbfchar\n";
    for (size_t j = i; j < i + n; ++j) out += entries[j];
    out += "endbfchar\n";
  }
  out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return out;
}

// The font's PostScript name reduced to the characters a PDF name may hold plainly, behind the
// six capital letters that mark a subset.
std::string subsetName(hb_face_t* face, const glyphUse& use, int seed) {
  char buf[64] = {};
  unsigned len = sizeof buf;
  hb_ot_name_get_utf8(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &len, buf);
  std::string name;
  for (const char* p = buf; *p; ++p)
    if ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') || *p == '-') name += *p;
  if (name.empty()) name = "Font";
  // The tag is a hash of the seed and every used glyph id, so the same font, glyphs and seed give
  // the same tag on every run.
  uint64_t h = 1469598103934665603ull ^ static_cast<uint64_t>(seed);
  for (const auto& entry : use) h = (h ^ entry.first) * 1099511628211ull;
  std::string tag;
  for (int i = 0; i < 6; ++i, h /= 26) tag += static_cast<char>('A' + h % 26);
  return tag + "+" + name;
}

int16_t be16(const char* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint8_t>(p[0]) << 8 | static_cast<uint8_t>(p[1])));
}

// The font's bounding box from its head table, in thousandths of the em.
std::string bbox(hb_face_t* face, double scale) {
  blobPtr head(hb_face_reference_table(face, HB_TAG('h', 'e', 'a', 'd')));
  unsigned len = 0;
  const char* d = hb_blob_get_data(head.get(), &len);
  // A missing or short head table falls back to a square box one em wide.
  if (len < 44) return "[0 0 1000 1000]";
  // The four signed values at offsets 36 to 42 are the box's corners in font units, scaled to
  // thousandths of the em.
  return Cat({"[", Num(be16(d + 36) * scale), " ", Num(be16(d + 38) * scale), " ", Num(be16(d + 40) * scale), " ",
              Num(be16(d + 42) * scale), "]"});
}

// The subset font file, glyph indices unchanged. Layout tables go: the text is shaped already.
base::Result<std::string> subset(hb_face_t* face, const glyphUse& use) {
  inputPtr in(hb_subset_input_create_or_fail());
  if (!in) return base::Fail("not enough memory to embed a font");
  hb_set_t* glyphs = hb_subset_input_glyph_set(in.get());
  for (const auto& entry : use) hb_set_add(glyphs, entry.first);
  hb_set_t* drop = hb_subset_input_set(in.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (hb_tag_t t : {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F')})
    hb_set_add(drop, t);
  // Keeping glyph indices lets the content streams write the shaper's ids directly, with the CID
  // font mapping them through the identity map. Hinting is dropped as well.
  hb_subset_input_set_flags(in.get(), HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);
  facePtr cut(hb_subset_or_fail(face, in.get()));
  if (!cut) return base::Fail("a font could not be cut down for the document");
  blobPtr blob(hb_face_reference_blob(cut.get()));
  unsigned len = 0;
  const char* d = hb_blob_get_data(blob.get(), &len);
  if (!d || len == 0) return base::Fail("a font could not be cut down for the document");
  return std::string(d, len);
}

}  // namespace

base::Result<std::unordered_map<uint32_t, double>> embedFont(pdfFile& f, int first, std::span<const uint8_t> data,
                                                             const glyphUse& use, int seed) {
  // The blob points at the caller's bytes with no destroy callback, so data must outlive this
  // call.
  blobPtr blob(hb_blob_create(reinterpret_cast<const char*>(data.data()), static_cast<unsigned>(data.size()),
                              HB_MEMORY_MODE_READONLY, nullptr, nullptr));
  facePtr face(hb_face_create(blob.get(), 0));
  const unsigned upem = hb_face_get_upem(face.get());
  // A zero units-per-em or a font with no glyphs is refused as damaged. The check also keeps the
  // division by upem below from being by zero.
  if (upem == 0 || hb_face_get_glyph_count(face.get()) == 0) return base::Fail("a font of the document is damaged");
  const std::string file = PW_TRY(subset(face.get(), use));
  const std::string packed = PW_TRY(Flate(file));

  fontPtr font(hb_font_create(face.get()));  // scaled in font units
  // Converts font units to thousandths of the em: with 2048 units per em, an advance of 1229
  // becomes 600.098.
  const double k = 1000.0 / upem;
  std::unordered_map<uint32_t, double> widths;
  std::string w = "[";
  // use is ordered by glyph id, so the W array lists ids in rising order, each with a one-element
  // width array.
  for (const auto& entry : use) {
    const double adv = hb_font_get_glyph_h_advance(font.get(), entry.first) * k;
    widths[entry.first] = adv;
    w += Cat({" ", std::to_string(entry.first), " [", Num(adv), "]"});
  }
  w += " ]";
  hb_position_t ascent = 0, descent = 0, cap = 0;
  hb_ot_metrics_get_position(font.get(), HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &ascent);
  hb_ot_metrics_get_position(font.get(), HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &descent);
  // A font without a cap height uses its ascender instead.
  if (!hb_ot_metrics_get_position(font.get(), HB_OT_METRICS_TAG_CAP_HEIGHT, &cap)) cap = ascent;

  const std::string name = subsetName(face.get(), use, seed);
  // The references follow the fixed order first to first + 4: font, CID font, descriptor, font
  // file, character map.
  const std::string ref = std::to_string(first + 1) + " 0 R",
                    desc = std::to_string(first + 2) + " 0 R", fileRef = std::to_string(first + 3) + " 0 R",
                    toUni = std::to_string(first + 4) + " 0 R";
  f.object(first, Cat({"<< /Type /Font /Subtype /Type0 /BaseFont /", name, " /Encoding /Identity-H /DescendantFonts [",
                       ref, "] /ToUnicode ", toUni, " >>"}));
  f.end();
  // /DW 0 makes any glyph missing from W zero wide, the same width the page text assumes for a
  // glyph absent from the returned table.
  f.object(first + 1, Cat({"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /", name,
                           " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                           " /FontDescriptor ",
                           desc, " /DW 0 /W ", w, " /CIDToGIDMap /Identity >>"}));
  f.end();
  // Flags 4: symbolic, which a font outside the standard Latin set is.
  f.object(first + 2, Cat({"<< /Type /FontDescriptor /FontName /", name, " /Flags 4 /FontBBox ", bbox(face.get(), k),
                           " /ItalicAngle 0 /Ascent ", Num(ascent * k), " /Descent ", Num(descent * k),
                           " /CapHeight ", Num(cap * k), " /StemV 80 /FontFile2 ", fileRef, " >>"}));
  f.end();
  f.object(first + 3, Cat({"<< /Length ", std::to_string(packed.size()), " /Length1 ", std::to_string(file.size()),
                           " /Filter /FlateDecode >>"}));
  f.stream(packed);
  f.end();
  const std::string map = PW_TRY(Flate(cmap(use)));
  f.object(first + 4, Cat({"<< /Length ", std::to_string(map.size()), " /Filter /FlateDecode >>"}));
  f.stream(map);
  f.end();
  return widths;
}

}  // namespace pdfout
