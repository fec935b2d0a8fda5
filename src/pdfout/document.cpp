// Writing a Document: the fonts each cut down to what the pages draw, each picture once as a
// JPEG, and one content stream per page.
#include <cmath>
#include <map>
#include <unordered_map>
#include <vector>

#include "pdfout/document.h"
#include "pdfout/embed.h"
#include "pdfout/file.h"
#include "pdfout/jpeg.h"

namespace pdfout {
namespace {

constexpr int kJpegQuality = 85;
using widthTable = std::unordered_map<uint32_t, double>;

std::string ref(int n) { return std::to_string(n) + " 0 R"; }

std::string rgb(base::Color c) {
  return Cat({Num(c.r / 255.0), " ", Num(c.g / 255.0), " ", Num(c.b / 255.0), " rg\n"});
}

// The PDF text string of a UTF-8 text: UTF-16BE with its byte order mark, in hexadecimal.
std::string textString(std::string_view s) { return Cat({"<FEFF", Utf16Hex(s), ">"}); }

// One text's glyphs as TJ arrays: each glyph advances the pen by its width in the font, and a
// number in the array moves the pen to where the shaper put the next glyph. A glyph raised or
// lowered (a mark) starts a new array at its own baseline.
void showText(std::string& out, const Text& t, const widthTable& widths, double pageH) {
  out += Cat({"BT\n/F", std::to_string(t.font), " ", Num(t.size), " Tf\n", rgb(t.color)});
  bool open = false, inHex = false;
  double pen = 0, base = 0;
  for (const Glyph& g : t.glyphs) {
    if (g.id > 0xFFFF) continue;  // no TrueType font has such a glyph
    const double y = pageH - g.y;
    if (!open || std::fabs(y - base) > 0.001) {
      if (open) out += inHex ? ">] TJ\n" : "] TJ\n";
      out += Cat({"1 0 0 1 ", Num(g.x), " ", Num(y), " Tm\n["});
      open = true, inHex = false, pen = g.x, base = y;
    }
    const double adjust = (pen - g.x) * 1000 / t.size;
    if (std::fabs(adjust) >= 0.01) {
      if (inHex) out += ">";
      out += Num(adjust);
      inHex = false;
    }
    if (!inHex) out += "<";
    inHex = true;
    out += Hex4(g.id);
    auto w = widths.find(g.id);
    pen = g.x + (w == widths.end() ? 0 : w->second) * t.size / 1000;
  }
  if (open) out += inHex ? ">] TJ\n" : "] TJ\n";
  out += "ET\n";
}

// What the pages ask for: the glyphs of each font and each distinct picture, in first use.
struct inventory {
  std::vector<glyphUse> glyphs;
  std::vector<const base::Image*> pictures;
  std::map<const base::Image*, int> pictureAt;
};

inventory take(const Document& doc) {
  inventory inv;
  inv.glyphs.resize(doc.fonts.size());
  for (const Page& p : doc.pages) {
    for (const Text& t : p.texts) {
      if (t.font < 0 || static_cast<size_t>(t.font) >= doc.fonts.size()) continue;
      glyphUse& use = inv.glyphs[static_cast<size_t>(t.font)];
      for (const Glyph& g : t.glyphs) {
        std::string& text = use[g.id];
        if (text.empty()) text = g.text;
      }
    }
    for (const Picture& pic : p.pictures)
      if (pic.img && !pic.img->Empty() && inv.pictureAt.emplace(pic.img.get(), inv.pictures.size()).second)
        inv.pictures.push_back(pic.img.get());
  }
  return inv;
}

base::Result<std::string> content(const Document& doc, const Page& p, const inventory& inv,
                                  const std::vector<widthTable>& widths) {
  std::string out;
  for (const Box& b : p.boxes)
    out += Cat({"q ", rgb(b.color), Num(b.x0), " ", Num(doc.height - b.y1), " ", Num(b.x1 - b.x0), " ",
                Num(b.y1 - b.y0), " re f Q\n"});
  for (const Picture& pic : p.pictures) {
    auto at = pic.img ? inv.pictureAt.find(pic.img.get()) : inv.pictureAt.end();
    if (at == inv.pictureAt.end()) continue;
    out += Cat({"q ", Num(pic.w), " 0 0 ", Num(pic.h), " ", Num(pic.x), " ", Num(doc.height - pic.y - pic.h),
                " cm /Im", std::to_string(at->second), " Do Q\n"});
  }
  for (const Text& t : p.texts)
    if (t.font >= 0 && static_cast<size_t>(t.font) < widths.size() && !t.glyphs.empty() && t.size > 0)
      showText(out, t, widths[static_cast<size_t>(t.font)], doc.height);
  return Flate(out);
}

}  // namespace

base::Result<std::string> Render(const Document& doc) {
  if (doc.pages.empty()) return base::Fail("nothing to export");
  const inventory inv = take(doc);
  // Objects: 1 the catalog, 2 the page tree, 3 the information, then the fonts, the pictures and
  // each page with its content.
  const int fontsAt = 4;
  const int picturesAt = fontsAt + kFontObjects * static_cast<int>(doc.fonts.size());
  const int pagesAt = picturesAt + static_cast<int>(inv.pictures.size());

  pdfFile f;
  f.add("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.end();
  std::string kids;
  for (size_t k = 0; k < doc.pages.size(); ++k) kids += ref(pagesAt + 2 * static_cast<int>(k)) + " ";
  f.object(2, Cat({"<< /Type /Pages /Count ", std::to_string(doc.pages.size()), " /Kids [ ", kids, "] >>"}));
  f.end();
  f.object(3, Cat({"<< /Title ", textString(doc.title), " /Producer (Penwick) >>"}));
  f.end();

  std::vector<widthTable> widths(doc.fonts.size());
  std::string fonts;  // the resource entries of every font in use
  for (size_t i = 0; i < doc.fonts.size(); ++i) {
    const int n = fontsAt + kFontObjects * static_cast<int>(i);
    if (inv.glyphs[i].empty()) {
      // Unused: its numbers are kept, so they hold an empty object each.
      for (int j = 0; j < kFontObjects; ++j) {
        f.object(n + j, "null");
        f.end();
      }
      continue;
    }
    widths[i] = PW_TRY(embedFont(f, n, doc.fonts[i], inv.glyphs[i], static_cast<int>(i)));
    fonts += Cat({"/F", std::to_string(i), " ", ref(n), " "});
  }
  std::string jpeg;
  for (size_t i = 0; i < inv.pictures.size(); ++i) {
    const base::Image& img = *inv.pictures[i];
    PW_TRY(encodeJPEG(img, kJpegQuality, jpeg));
    f.object(picturesAt + static_cast<int>(i),
             Cat({"<< /Type /XObject /Subtype /Image /Width ", std::to_string(img.width), " /Height ",
                  std::to_string(img.height), " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length ",
                  std::to_string(jpeg.size()), " >>"}));
    f.stream(jpeg);
    f.end();
  }
  const std::string box = Cat({"[0 0 ", Num(doc.width), " ", Num(doc.height), "]"});
  for (size_t k = 0; k < doc.pages.size(); ++k) {
    const Page& p = doc.pages[k];
    const int n = pagesAt + 2 * static_cast<int>(k);
    std::string images;
    for (const Picture& pic : p.pictures)
      if (auto at = pic.img ? inv.pictureAt.find(pic.img.get()) : inv.pictureAt.end(); at != inv.pictureAt.end())
        images += Cat({"/Im", std::to_string(at->second), " ", ref(picturesAt + at->second), " "});
    f.object(n, Cat({"<< /Type /Page /Parent 2 0 R /MediaBox ", box, " /Contents ", ref(n + 1),
                     " /Resources << /Font << ", fonts, ">> /XObject << ", images, ">> >> >>"}));
    f.end();
    const std::string data = PW_TRY(content(doc, p, inv, widths));
    f.object(n + 1, Cat({"<< /Length ", std::to_string(data.size()), " /Filter /FlateDecode >>"}));
    f.stream(data);
    f.end();
  }
  f.trailer(3);
  return std::move(f.buf);
}

}  // namespace pdfout
