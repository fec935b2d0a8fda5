// Drawing primitives shared by every screen: rectangles, text, line wrapping.
#include <algorithm>
#include <cstring>
#include <vector>

#include "absl/synchronization/mutex.h"
#include "base/utf8.h"
#include "ui/breaks.h"
#include "ui/text.h"
#include "ui/ui.h"

namespace ui {

namespace {

// One screen's memory kept back from the last image shown. A fresh buffer of a screen's size
// comes from the system untouched, and its first write costs a page fault every 4 KiB; a kept
// one is only written over.
ABSL_CONST_INIT absl::Mutex spareMu(absl::kConstInit);
std::vector<uint8_t> spare ABSL_GUARDED_BY(spareMu);

}  // namespace

base::Image blank() {
  const Geometry& g = Geom();
  base::Image img;
  img.width = g.W;
  img.height = g.H;
  img.stride = g.W * 4;
  {
    absl::MutexLock lock(&spareMu);
    img.pix.swap(spare);
  }
  // White is all bits set, so the whole buffer is one memset.
  img.pix.assign(static_cast<size_t>(img.stride) * img.height, 0xFF);
  return img;
}

void Recycle(base::Image&& img) {
  absl::MutexLock lock(&spareMu);
  if (img.pix.capacity() > spare.capacity()) spare.swap(img.pix);
}

void fill(base::Image& img, int x0, int y0, int x1, int y1, base::Color c) {
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  x0 = std::max(x0, 0), y0 = std::max(y0, 0);
  x1 = std::min(x1, img.width), y1 = std::min(y1, img.height);
  if (x0 >= x1 || y0 >= y1) return;
  uint8_t* first = img.Row(y0) + static_cast<size_t>(x0) * 4;
  for (int x = 0; x < x1 - x0; ++x) {
    uint8_t* p = first + static_cast<size_t>(x) * 4;
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
  }
  size_t n = static_cast<size_t>(x1 - x0) * 4;
  for (int y = y0 + 1; y < y1; ++y) std::memcpy(img.Row(y) + static_cast<size_t>(x0) * 4, first, n);
}

void text(base::Image& img, Face& f, base::Color c, int x, int y, std::string_view s) {
  f.Draw(img, c, x, y, s);
}

void textIn(base::Image& img, Face& f, base::Color c, int x0, int x1, int y, std::string_view s) {
  f.Draw(img, c, RightToLeft(s) ? x1 - f.Width(s) : x0, y, s);
}

namespace {

// The last line of a cut text: as many of its pieces as fit together with "…", then "…". ends
// holds where each piece but the first begins in the line, with the space before it.
std::string cutLine(Face& f, std::string line, std::vector<size_t>& ends, int width) {
  while (!ends.empty() && f.Width(line + "…") > width) {
    line.erase(ends.back());
    ends.pop_back();
  }
  while (!line.empty() && (line.back() == ' ' || line.back() == ',' || line.back() == ';' || line.back() == ':'))
    line.pop_back();
  return line + "…";
}

// Greedy wrap of the text's pieces; starts, when given, receives the offset in s of each line's
// first piece.
std::vector<std::string> wrapFrom(Face& f, std::string_view s, int width, int limit,
                                  std::vector<size_t>* starts) {
  std::vector<std::string> lines;
  const long room = static_cast<long>(width) * 64;
  const long space = f.Advance(" ");
  std::string line;
  std::vector<size_t> ends;  // where each piece after the line's first starts in it
  long lineAdv = 0;
  for (const Piece& p : Pieces(s)) {
    long pAdv = f.Advance(p.text);
    if (line.empty()) {
      line = p.text, lineAdv = pAdv;
      if (starts) starts->push_back(p.at);
      continue;
    }
    const long gap = p.space ? space : 0;
    if (lineAdv + gap + pAdv <= room) {
      ends.push_back(line.size());
      if (p.space) line += ' ';
      line += p.text;
      lineAdv += gap + pAdv;
      continue;
    }
    // The line is finished and a piece remains: the last allowed line is cut instead.
    if (limit > 0 && static_cast<int>(lines.size()) + 1 == limit) {
      lines.push_back(cutLine(f, std::move(line), ends, width));
      return lines;
    }
    lines.push_back(std::move(line));
    ends.clear();
    line = p.text, lineAdv = pAdv;
    if (starts) starts->push_back(p.at);
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace

std::vector<std::string> wrap(Face& f, std::string_view s, int width, int limit) {
  std::vector<std::string> lines = wrapFrom(f, s, width, limit, nullptr);
  // Each line is ordered on its own when drawn, so one whose first strong character reads the
  // other way than its paragraph's opens with the paragraph's direction mark (drawn as nothing).
  const bool rtl = RightToLeft(s);
  for (std::string& line : lines)
    if (RightToLeft(line) != rtl) line.insert(0, rtl ? "\u200F" : "\u200E");
  return lines;
}

std::vector<std::string> wrapAll(Face& f, std::string_view s, int width, std::vector<size_t>* at) {
  std::vector<std::string> out;
  std::vector<size_t> starts;
  const long room = static_cast<long>(width) * 64;
  std::vector<std::string> lines = wrapFrom(f, s, width, 0, at ? &starts : nullptr);
  for (size_t n = 0; n < lines.size(); ++n) {
    std::string& line = lines[n];
    if (at) at->push_back(starts[n]);
    // Only a piece that stands alone can be wider than the width; it is split where it no
    // longer fits, keeping at least one whole cluster on each line.
    if (f.Advance(line) <= room) {
      out.push_back(std::move(line));
      continue;
    }
    std::string part;
    long adv = 0;
    size_t from = 0;
    for (size_t end : ClusterEnds(line)) {
      long a = 0;
      for (size_t i = from; i < end;) a += f.glyph(base::NextChar(line, i)).adv;
      if (!part.empty() && adv + a > room) {
        out.push_back(std::move(part));
        part.clear();
        adv = 0;
        if (at) at->push_back(NoWordStart);
      }
      part.append(line, from, end - from);
      adv += a;
      from = end;
    }
    out.push_back(std::move(part));  // the last part holds at least the last character
  }
  return out;
}

std::string cut(Face& f, std::string_view s, int width) {
  std::vector<std::string> lines = wrap(f, s, width, 1);
  return lines.empty() ? std::string() : std::move(lines[0]);
}

std::string fitName(Face& f, std::string_view s, int width) {
  std::string t = cut(f, s, width);
  if (f.Width(t) <= width) return t;
  const std::vector<size_t> ends = ClusterEnds(t);
  // The length of the longest run of whole clusters that fits with the tail after it.
  auto fitting = [&](std::string_view tail) {
    size_t fit = 0;
    std::string part;
    for (size_t end : ends) {
      part.assign(t, 0, end);
      part += tail;
      if (f.Width(part) > width) break;
      fit = end;
    }
    return fit;
  };
  std::string out = t.substr(0, fitting("…"));
  if (!out.empty()) {
    out += "…";
    return out;
  }
  // Too narrow for a cluster and "…": the first clusters that fit say more than "…" alone.
  return t.substr(0, fitting(""));
}

}  // namespace ui
