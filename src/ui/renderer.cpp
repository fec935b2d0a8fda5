// Making the Renderer: every face of the built-in family at its size for the tablet model.
#include <algorithm>

#include "ui/ui.h"

namespace ui {

Renderer NewRenderer(const Family& family) {
  Renderer r;
  r.lib = NewFontLib();
  bool mv = Geom().Move;
  r.family = family;
  r.forMove = mv;
  // Every face shares the family's fallback and scripts and takes the pro or the move size
  // according to Geom().Move.
  auto make = [&](Style s, int pro, int move) {
    return face(r.lib, family.Data(s), mv ? move : pro, family.fallback, family.scripts);
  };
  r.glyphs = make(Style::Regular, 32, 34);
  r.mast = make(Style::Bold, 88, 88);
  r.date = make(Style::Regular, 32, 34);
  r.head = make(Style::Bold, 48, 48);
  r.sum = make(Style::Regular, 35, 38);
  r.meta = make(Style::Regular, 27, 31);
  r.metaB = make(Style::Bold, 25, 29);
  r.btn = make(Style::Bold, 30, 32);
  r.num = make(Style::Bold, 60, 60);
  r.mastS = make(Style::Bold, 64, 64);
  r.artTitle = make(Style::Bold, 66, 66);
  r.body = make(Style::Regular, 41, 45);
  r.bodyHead = make(Style::Bold, 52, 57);
  r.note = make(Style::Italic, 34, 37);
  r.libT = make(Style::Bold, 31, 31);
  r.fromB = make(Style::Bold, 40, 42);
  r.fromR = make(Style::Regular, 40, 42);
  r.subjB = make(Style::Bold, 34, 37);
  r.subjR = make(Style::Regular, 34, 37);
  r.snip = make(Style::Regular, 30, 34);
  return r;
}

namespace {

// The article's text size steps as percentages of the size the screens were designed with.
constexpr int kTextPercent[kTextSteps] = {85, 100, 120, 140};

}  // namespace

// A size of zero or below means the current TextSize, clamped to 1..kTextSteps and rounded to the
// nearest pixel. For example, px 41 at size 3 gives (41*120+50)/100 = 49.
int Renderer::textScaled(int px, int size) const {
  int pct = kTextPercent[std::clamp(size > 0 ? size : TextSize, 1, kTextSteps) - 1];
  return (px * pct + 50) / 100;
}

Face& Renderer::sizedFace(Style s, int px) {
  // The cache is keyed by style and pixel size, and a face is built only on the first request for
  // that pair.
  auto& f = sized[{static_cast<int>(s), px}];
  if (!f) f = face(lib, family.Data(s), px, family.fallback, family.scripts);
  return *f;
}

Face& Renderer::articleFace(bool heading, int size) {
  Face& normal = heading ? *bodyHead : *body;
  // The 100% step returns the built-in body faces. Every other step scales that face's size and
  // draws it from the cache.
  if (textScaled(100, size) == 100) return normal;
  return sizedFace(heading ? Style::Bold : Style::Regular, textScaled(normal.Size(), size));
}

void Renderer::Reset() {
  kb.reset();
  keyCache.reset();
  cbuf.reset();
  cKey.clear();
  cBand = {};
  kept.reset();
}

base::Image& Renderer::newCbuf() {
  // cGen counts these replacements, so each new buffer gets a distinct number.
  cbuf = blank();
  cGen++;
  return *cbuf;
}

}  // namespace ui
