// Making the Renderer: every face of the built-in family at its size for the tablet model.
#include "ui/ui.h"

namespace ui {

Renderer NewRenderer(const Family& family) {
  Renderer r;
  r.lib = NewFontLib();
  bool mv = Geom().Move;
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
  r.bodyHead = make(Style::Bold, 44, 48);
  r.note = make(Style::Italic, 34, 37);
  r.libT = make(Style::Bold, 31, 31);
  r.fromB = make(Style::Bold, 40, 42);
  r.fromR = make(Style::Regular, 40, 42);
  r.subjB = make(Style::Bold, 34, 37);
  r.subjR = make(Style::Regular, 34, 37);
  r.snip = make(Style::Regular, 30, 34);
  return r;
}

void Renderer::Reset() {
  kb.reset();
  keyCache.reset();
  cbuf.reset();
  cKey.clear();
  cBand = {};
}

base::Image& Renderer::newCbuf() {
  cbuf = blank();
  cGen++;
  return *cbuf;
}

}  // namespace ui
