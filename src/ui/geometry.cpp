// The screen geometry of each tablet and orientation, and the mapping of panel rectangles to the
// panel's upright pixel order.
#include <algorithm>

#include "ui/ui.h"

namespace ui {
namespace {

// The one process-wide geometry; a function-local static so it is defined (upright Paper Pro)
// before any other start-up code can read it.
Geometry& current() {
  static Geometry g = Compute(PaperPro, 0);
  return g;
}

}  // namespace

std::string String(Device d) {
  return d == PaperProMove ? "reMarkable Paper Pro Move" : "reMarkable Paper Pro";
}

Geometry Compute(Device d, int rotation) {
  Geometry g;
  g.Move = d == PaperProMove;
  if (g.Move) {
    g.W = 1192, g.H = 2120, g.PW = 954, g.PH = 1696, g.M = 60, g.A = 80;
  } else {
    g.W = g.PW = 1620, g.H = g.PH = 2160, g.M = 100, g.A = 130;
  }
  g.NW = g.PW, g.NH = g.PH;
  g.r = rotation;
  g.landscape = rotation == 1 || rotation == 2;
  g.R = 8, g.LR = 11, g.KH = 168, g.KT = 1290;
  if (g.landscape) {
    std::swap(g.W, g.H);
    std::swap(g.PW, g.PH);
    // The article column is never wider than 1500 px.
    g.A = std::max(g.A, (g.W - 1500) / 2);
    g.R = std::max((g.H - 550) / 176, 2);
    g.LR = std::max((g.H - 420) / 150, 3);
    g.KH = g.Move ? 118 : 140;
    g.KT = g.H - 4 * g.KH - 40;
  }
  g.RH = (g.H - 550) / g.R;
  g.LRH = (g.H - 420) / g.LR;
  g.KW = (g.W - 80) / 10;
  g.BACK = {g.M, 64, g.M + 230, 150};
  g.SAVE = {g.W - g.M - 230, 64, g.W - g.M, 150};
  g.REPLY = {g.SAVE.X0 - 230, 64, g.SAVE.X0 - 20, 150};
  int wm = g.Move ? 30 : 40;  // the writing area reaches a little into the margins
  g.Writing = {g.M - wm, 330, g.W - g.M + wm, g.H - 190};
  return g;
}

void SetupRot(Device d, int rotation) { current() = Compute(d, rotation); }

const Geometry& Geom() { return current(); }

Rect BufRect(int x0, int y0, int x1, int y1) {
  const Geometry& g = current();
  int lx = std::min(x0, x1), hx = std::max(x0, x1);
  int ly = std::min(y0, y1), hy = std::max(y0, y1);
  switch (g.r) {
    case 1:
      return {g.NW - hy, lx, g.NW - ly, hx};
    case 2:
      return {ly, g.NH - hx, hy, g.NH - lx};
    case 3:
      return {g.NW - hx, g.NH - hy, g.NW - lx, g.NH - ly};
    default:
      return {lx, ly, hx, hy};
  }
}

}  // namespace ui
