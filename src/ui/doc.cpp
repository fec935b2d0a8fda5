// Laying a message out as an article: its lines in reading order, then broken into pages.
#include <algorithm>
#include <cstdint>

#include "ui/doc.h"

namespace ui {
namespace {

constexpr int kCaptionLines = 4;

// The look of one kind of line: face, colour, space above its first line, height, and whether
// its lines stay with the next one.
struct kind {
  Face* f;
  base::Color col;
  int before;
  int h;
  bool keep;
};

// Adds the text wrapped to the column as lines of one kind. The last line of a caption lets go
// of what follows; limit 0 wraps without a limit.
void addText(std::vector<line>& out, const kind& k, const std::vector<std::string>& texts) {
  for (size_t i = 0; i < texts.size(); ++i) {
    line l;
    l.text = texts[i];
    l.f = k.f;
    l.col = k.col;
    l.before = i == 0 ? k.before : 0;
    l.h = k.h;
    l.keep = k.keep;
    out.push_back(std::move(l));
  }
}

// How far down a line reaches with the lines it must stay with: the next ones while each holds
// on to its follower, at most two further lines for text and four (a caption) for a picture.
int need(const std::vector<line>& lines, size_t i) {
  int n = lines[i].before + lines[i].h;
  if (!lines[i].keep) return n;
  size_t last = i + (lines[i].img ? 4 : 2);
  for (size_t j = i + 1; j < lines.size() && j <= last; ++j) {
    n += lines[j].before + lines[j].h;
    if (!lines[j].keep) break;
  }
  return n;
}

// A picture that does not fit the rest of the page is shown smaller, when at least half of its
// height still fits there with its caption, rather than leaving the page's end empty. Returns
// whether it was made smaller.
bool shrinkToFit(line& l, int overrun) {
  const int ih = l.ih - overrun;
  if (!l.img || overrun <= 0 || 2 * ih < l.ih || ih <= 0) return false;
  l.iw = std::max(1, static_cast<int>(static_cast<int64_t>(l.iw) * ih / l.ih));
  l.h -= overrun;
  l.ih = ih;
  return true;
}

// The envelope line wrapped to the column, in two lines at most. When it needs more, its date
// (after the last "  ·  ") takes a third line of its own, so the time is never the part cut off.
std::vector<std::string> envelopeLines(Face& f, const std::string& env, int width) {
  const size_t dot = env.rfind("  \u00b7  ");
  if (dot == std::string::npos || wrap(f, env, width, 0).size() <= 2) return wrap(f, env, width, 2);
  std::vector<std::string> out = wrap(f, env.substr(0, dot), width, 2);
  for (std::string& l : wrap(f, env.substr(dot + sizeof("  \u00b7  ") - 1), width, 1)) out.push_back(std::move(l));
  return out;
}

}  // namespace

std::pair<int, int> pictureSize(int w, int h, int a, int H) {
  if (w <= 0 || h <= 0 || a <= 0) return {0, 0};
  const int64_t W = w, Hh = h;
  const int64_t limit = std::min(H - 550, 1000);
  int64_t full = Hh * a / W;
  int64_t iw = a, ih = full;
  if (full > limit) iw = limit * W / Hh, ih = limit;
  // Never enlarged more than twofold: a small picture keeps its shape at twice its size.
  if (2 * W < iw) iw = 2 * W, ih = 2 * Hh;
  if (iw <= 0 || ih <= 0) return {0, 0};
  return {static_cast<int>(iw), static_cast<int>(ih)};
}

std::vector<std::vector<line>> paginate(std::vector<line> lines, int bottom, int top) {
  std::vector<std::vector<line>> pages;
  std::vector<line> page;
  int y = top;
  for (size_t i = 0; i < lines.size(); ++i) {
    line& l = lines[i];
    bool held = i > 0 && lines[i - 1].keep;
    // A run of kept lines longer than a page (a very long title) would run off the bottom and
    // out of sight; it breaks where its next line would cross the bottom.
    if (!page.empty()) shrinkToFit(l, y + need(lines, i) - bottom);
    bool overflows = y + l.before + l.h > bottom;
    if (!page.empty() && y + need(lines, i) > bottom && (!held || overflows)) {
      pages.push_back(std::move(page));
      page.clear();
      y = top;
    }
    // The first line of a page keeps its space above (a page laid out anew may need it) but
    // stands at the top.
    y += (page.empty() ? 0 : l.before) + l.h;
    page.push_back(std::move(l));
  }
  if (!page.empty()) pages.push_back(std::move(page));
  return pages;
}

Doc Renderer::NewDoc(std::string_view title, std::string_view source, std::string_view envelope,
                     const std::vector<article::Block>& blocks, std::string_view closing) {
  const Geometry& g = Geom();
  const int a = g.W - 2 * g.A;
  // The reading text follows the chosen text size; title, envelope, captions and note do not.
  const kind titleK{artTitle.get(), Black, 0, 82, true}, envK{meta.get(), Grey, 18, 44, true},
      captionK{meta.get(), Grey, 0, 38, true},
      headK{&articleFace(true), Black, textScaled(44), textScaled(74), true},
      paraK{&articleFace(false), Black, textScaled(26), textScaled(62), false},
      noteK{note.get(), Grey, 50, 50, false};

  std::vector<line> lines;
  addText(lines, titleK, wrap(*artTitle, clean(title), a, 0));
  addText(lines, envK, envelopeLines(*meta, clean(envelope), a));
  lines.push_back(line{.before = 22, .h = 24, .keep = true, .rule = true});
  for (const article::Block& b : blocks) {
    if (b.Image.empty()) {
      const kind& k = b.Heading ? headK : paraK;
      addText(lines, k, wrap(*k.f, clean(b.Text), a, 0));
      continue;
    }
    std::shared_ptr<const base::Image> pic = Load ? Load(b.Image) : nullptr;
    if (!pic) continue;
    auto [iw, ih] = pictureSize(pic->width, pic->height, a, g.H);
    if (iw == 0) continue;  // a picture without area is left out like a missing one
    std::vector<std::string> caption = wrap(*meta, clean(b.Text), a, kCaptionLines);
    lines.push_back(line{.before = 34,
                         .h = ih + (caption.empty() ? 24 : 14),
                         .keep = !caption.empty(),
                         .img = std::move(pic),
                         .iw = iw,
                         .ih = ih});
    addText(lines, captionK, caption);
    if (!caption.empty()) lines.back().keep = false;
  }
  if (!closing.empty()) addText(lines, noteK, wrap(*note, clean(closing), a, 0));

  Doc d;
  d.Source = source;
  d.pages = paginate(std::move(lines), g.H - 160);
  return d;
}

}  // namespace ui
