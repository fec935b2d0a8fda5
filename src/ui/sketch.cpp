// The handwriting screen and the pen nib that draws on it. The ink is pure black without
// smoothing, so the picture made of it stays two-tone.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "ui/reply.h"
#include "ui/ui.h"

namespace ui {
namespace {

// Half the width of the nib's row at each vertical offset -3..3: the pixels with
// dx*dx + dy*dy <= 11, 37 in all.
constexpr int kNib[7] = {1, 2, 3, 3, 3, 2, 1};

void dot(base::Image& img, int cx, int cy, const Rect& clip) {
  for (int dy = -3; dy <= 3; ++dy) {
    int y = cy + dy;
    if (y < clip.Y0 || y >= clip.Y1) continue;
    int x0 = std::max(cx - kNib[dy + 3], clip.X0), x1 = std::min(cx + kNib[dy + 3] + 1, clip.X1);
    uint8_t* p = img.Row(y) + static_cast<ptrdiff_t>(x0) * 4;
    for (int x = x0; x < x1; ++x, p += 4) p[0] = 0, p[1] = 0, p[2] = 0, p[3] = 255;
  }
}

}  // namespace

void Stroke(base::Image& img, int x0, int y0, int x1, int y1, const Rect& clip) {
  // Ink never lands outside the image, whatever rectangle the caller passes.
  Rect c{std::max(clip.X0, 0), std::max(clip.Y0, 0), std::min(clip.X1, img.width), std::min(clip.Y1, img.height)};
  if (c.Empty()) return;
  const int64_t dx = int64_t{x1} - x0, dy = int64_t{y1} - y0;
  const int64_t n = std::max<int64_t>({std::llabs(dx), std::llabs(dy), 1});
  for (int64_t i = 0; i <= n; ++i)
    dot(img, static_cast<int>(x0 + i * dx / n), static_cast<int>(y0 + i * dy / n), c);
}

std::pair<base::Image, SketchLayout> Renderer::Sketch(std::string_view to, std::string_view subject,
                                                      std::string_view title) {
  const Geometry& g = Geom();
  base::Image img = blank();
  SketchLayout lay;
  lay.Back = g.BACK;
  lay.Review = topBar(img, "< BACK", title, "REVIEW >", false);
  // The envelope's rule closes the header; a second line at the writing's edge would double it.
  envelope(img, to, subject);

  lay.Undo = {g.M, g.H - 136, g.M + 300, g.H - 50};
  lay.Clear = {g.M + 320, g.H - 136, g.M + 620, g.H - 50};
  button(img, lay.Undo, "UNDO STROKE", false);
  button(img, lay.Clear, "CLEAR ALL", false);

  // Chosen afresh on every draw: the long hint fits beside the buttons only on wide screens.
  std::string_view hint = "write with the pen; tap buttons with a finger or the pen";
  if (g.W - g.M - meta->Width(hint) < lay.Clear.X1 + 30) hint = "write with the pen";
  text(img, *meta, Grey, g.W - g.M - meta->Width(hint), g.H - 82, hint);
  return {std::move(img), lay};
}

}  // namespace ui
