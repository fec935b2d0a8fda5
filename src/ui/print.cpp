// A laid-out message as a document to save: the article's lines on pages of the tablet's shape,
// its text as the very glyphs the screen draws, so a reader can search and select it.
#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "ui/doc.h"
#include "ui/print.h"
#include "ui/font.h"
#include "ui/text.h"

namespace ui {
namespace {

// Points across the page's narrow side: the tablet's reader shows the page at its full width,
// text at about the size it has on screen.
constexpr double kPageNarrow = 507;

// The document's number for each font data the faces draw with.
struct fontTable {
  pdfout::Document& doc;
  std::map<const uint8_t*, int> at;
  int operator()(std::span<const uint8_t> data) {
    auto [it, added] = at.emplace(data.data(), static_cast<int>(doc.fonts.size()));
    if (added) doc.fonts.push_back(data);
    return it->second;
  }
};

// The characters each glyph of a shaped text stands for: a cluster's text goes with its first
// glyph in drawing order, so a ligature gives back all its letters and a cluster is read once.
std::vector<std::string> glyphTexts(std::string_view s, const Shaped& sh) {
  std::set<uint32_t> starts;
  for (const Placed& p : sh.glyphs) starts.insert(p.cluster);
  std::vector<std::string> out;
  std::set<uint32_t> given;
  for (const Placed& p : sh.glyphs) {
    if (!given.insert(p.cluster).second || p.cluster >= s.size()) {
      out.emplace_back();
      continue;
    }
    auto next = starts.upper_bound(p.cluster);
    const size_t end = next == starts.end() ? s.size() : std::min<size_t>(*next, s.size());
    out.emplace_back(s.substr(p.cluster, end - p.cluster));
  }
  return out;
}

// One line of text: a Text per run of glyphs of one font, placed as textIn places them.
void addText(pdfout::Page& page, fontTable& fonts, const line& l, int x0, int x1, int baseline, double scale) {
  std::string_view s = l.text;
  if (s.size() > Face::kShapeBytes) {  // as on screen, only the beginning of so long a line shows
    size_t cut = Face::kShapeBytes;
    while (cut > 0 && (static_cast<uint8_t>(s[cut]) & 0xC0) == 0x80) --cut;
    s = s.substr(0, cut);
  }
  const Shaped& sh = l.f->Shape(s);
  const std::vector<std::string> texts = glyphTexts(s, sh);
  const double left = RightToLeft(s) ? x1 - (sh.adv + 63) / 64 : x0;
  pdfout::Text* run = nullptr;
  uint32_t runFont = 0;
  for (size_t i = 0; i < sh.glyphs.size(); ++i) {
    const Placed& p = sh.glyphs[i];
    if (!run || p.font != runFont) {
      std::span<const uint8_t> data = l.f->Data(p.font);
      if (data.empty()) continue;
      page.texts.push_back({fonts(data), l.f->Size() * scale, l.col, {}});
      run = &page.texts.back();
      runFont = p.font;
    }
    run->glyphs.push_back({p.index, (left + p.x / 64.0) * scale, (baseline - p.y / 64.0) * scale, texts[i]});
  }
}

// Whether the picture goes into the document scaled down to its shown size (which is what the
// screen's pixels hold, and keeps the file small); a smaller one goes as it is, enlarged by the
// reader.
bool shrinks(const line& l) { return l.img->width > l.iw && l.img->height > l.ih; }

// The message's lines paged anew for the document: without buttons above and a counter below,
// a page holds more, with the side margin all round.
std::vector<std::vector<line>> printedPages(const Doc& doc) {
  const Geometry& g = Geom();
  std::vector<line> lines;
  for (const std::vector<line>& p : doc.pages) lines.insert(lines.end(), p.begin(), p.end());
  return paginate(std::move(lines), g.H - g.A, g.A);
}

}  // namespace

int PrintedPages(const Doc& doc) { return static_cast<int>(printedPages(doc).size()); }

pdfout::Document Printed(const Doc& doc, std::string_view title) {
  return ScalePictures(LayOutPrint(doc, title));
}

pdfout::Document ScalePictures(PrintJob job) {
  for (const PrintJob::Shrink& s : job.shrinks) {
    pdfout::Picture& p = job.doc.pages[s.page].pictures[s.picture];
    p.img = std::make_shared<const base::Image>(Bilinear(*p.img, s.w, s.h));
  }
  return std::move(job.doc);
}

PrintJob LayOutPrint(const Doc& doc, std::string_view title) {
  const Geometry& g = Geom();
  const int W = g.W, H = g.H, A = g.A;
  const double scale = kPageNarrow / std::min(W, H);
  const std::vector<std::vector<line>> pages = printedPages(doc);

  PrintJob job;
  pdfout::Document& out = job.doc;
  out.title = title;
  out.width = W * scale;
  out.height = H * scale;
  fontTable fonts{out, {}};
  for (const std::vector<line>& ls : pages) {
    pdfout::Page page;
    int y = A;
    for (const line& l : ls) {
      if (&l != &ls.front()) y += l.before;
      if (l.img) {
        if (shrinks(l)) job.shrinks.push_back({out.pages.size(), page.pictures.size(), l.iw, l.ih});
        page.pictures.push_back({l.img, A * scale, y * scale, l.iw * scale, l.ih * scale});
      } else if (l.rule) {
        const int mid = y + l.h / 2;
        page.boxes.push_back({A * scale, mid * scale, (A + 160) * scale, (mid + 4) * scale, Red});
      } else if (l.f) {
        addText(page, fonts, l, A, W - A, y + 3 * l.h / 4, scale);
      }
      y += l.h;
    }
    out.pages.push_back(std::move(page));
  }
  return job;
}

}  // namespace ui
