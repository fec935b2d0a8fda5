// icon: draws the launcher icon (an envelope closed with a red seal that bears a P) with the
// program's own fonts, and writes it as a PNG: icon OUT.png [SIZE]. assets/icon.png is its output.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "pngio.h"
#include "ui/font.h"
#include "ui/ui.h"

namespace {

// blend puts colour c over pixel (x, y) with coverage a (0 to 1).
void blend(base::Image& img, int x, int y, base::Color c, double a) {
  if (x < 0 || y < 0 || x >= img.width || y >= img.height || a <= 0) return;
  a = std::min(a, 1.0);
  base::Color o = img.At(x, y);
  auto mix = [a](uint8_t from, uint8_t to) {
    return static_cast<uint8_t>(std::lround(from + (to - from) * a));
  };
  img.Set(x, y, {mix(o.r, c.r), mix(o.g, c.g), mix(o.b, c.b), 255});
}

// stroke draws a line of the given width with round ends, smoothed at its edge.
void stroke(base::Image& img, double x0, double y0, double x1, double y1, double width,
            base::Color c) {
  double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
  int ax = static_cast<int>(std::min(x0, x1) - width),
      bx = static_cast<int>(std::max(x0, x1) + width);
  int ay = static_cast<int>(std::min(y0, y1) - width),
      by = static_cast<int>(std::max(y0, y1) + width);
  for (int y = ay; y <= by; y++) {
    for (int x = ax; x <= bx; x++) {
      double px = x + 0.5, py = y + 0.5;
      double t = len2 > 0 ? std::clamp(((px - x0) * dx + (py - y0) * dy) / len2, 0.0, 1.0) : 0;
      double d = std::hypot(px - (x0 + t * dx), py - (y0 + t * dy));
      blend(img, x, y, c, width / 2 + 0.5 - d);
    }
  }
}

void disc(base::Image& img, double cx, double cy, double r, base::Color c) {
  for (int y = static_cast<int>(cy - r - 1); y <= cy + r + 1; y++)
    for (int x = static_cast<int>(cx - r - 1); x <= cx + r + 1; x++)
      blend(img, x, y, c, r + 0.5 - std::hypot(x + 0.5 - cx, y + 0.5 - cy));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: icon OUT.png [SIZE]\n");
    return 2;
  }
  int n = argc > 2 ? std::atoi(argv[2]) : 256;
  if (n < 32 || n > 2048) {
    std::fprintf(stderr, "icon: SIZE must be 32 to 2048\n");
    return 2;
  }
  double u = n / 256.0;  // the drawing is laid out on a 256-unit square
  base::Image img = base::Image::Filled(n, n, ui::White);

  // The envelope: its outline, and the flap from the top corners down to the seal.
  double l = 34 * u, t = 66 * u, r = 222 * u, b = 194 * u, w = 10 * u;
  stroke(img, l, t, r, t, w, ui::Black);
  stroke(img, r, t, r, b, w, ui::Black);
  stroke(img, r, b, l, b, w, ui::Black);
  stroke(img, l, b, l, t, w, ui::Black);
  double sx = 128 * u, sy = 140 * u;
  stroke(img, l, t, sx, sy, w, ui::Black);
  stroke(img, r, t, sx, sy, w, ui::Black);

  // The seal, with the initial in white.
  disc(img, sx, sy, 30 * u, ui::Red);
  auto face = ui::face(ui::NewFontLib(), ui::FontData(ui::Style::Bold), static_cast<int>(40 * u));
  int tw = face->Width("P");
  face->Draw(img, ui::White, static_cast<int>(sx - tw / 2.0), static_cast<int>(sy + 14 * u), "P");

  if (auto st = pngio::Write(argv[1], img); !st) {
    std::fprintf(stderr, "icon: %s\n", st.error().text.c_str());
    return 1;
  }
  return 0;
}
