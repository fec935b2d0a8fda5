// The pen nib and the handwriting screen: which pixels a segment inks, how the clip rectangle and
// the image's edges cut it, and the screen's buttons and writing area on every tablet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "ui/rect_print.h"
#include "ui/reply.h"
#include "ui/ui.h"

namespace ui {
namespace {

int blackPixels(const base::Image& img) {
  int n = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) n += img.At(x, y) == Black;
  return n;
}

TEST(Stroke, InksTheRoundNibAlongTheSegmentInsideTheClip) {
  const Rect all{0, 0, 60, 60};
  struct Case {
    const char* name;
    int x0, y0, x1, y1;
    Rect clip;
    int pixels;
  } cases[] = {
      {"dot", 30, 30, 30, 30, all, 37},
      // The nib's leftmost column holds three pixels.
      {"dot 2 pixels inside the clip's left edge", 30, 30, 30, 30, {28, 0, 60, 60}, 34},
      // 11 centres, one per column: rows of 13, 15, 17, 17, 17, 15 and 13 pixels.
      {"horizontal, length 10", 20, 30, 30, 30, all, 107},
      {"the same drawn backwards", 30, 30, 20, 30, all, 107},
      {"vertical, length 10", 30, 20, 30, 30, all, 107},
      {"clip holds nothing", 30, 30, 40, 40, {30, 30, 30, 40}, 0},
      // Ink reaching past the image is cut there, whatever the clip says.
      {"beyond the image", -5, 2, 70, 2, {-100, -100, 100, 100}, 6 * 60},
      {"far outside", 500, 500, 900, 900, all, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::Image img = base::Image::Filled(60, 60, White);
    Stroke(img, c.x0, c.y0, c.x1, c.y1, c.clip);
    EXPECT_EQ(blackPixels(img), c.pixels);
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) {
        if (!c.clip.In(x, y)) {
          ASSERT_EQ(img.At(x, y), White) << x << "," << y;
        }
      }
  }
}

TEST(Stroke, DotIsRoundAndSymmetric) {
  base::Image img = base::Image::Filled(9, 9, White);
  Stroke(img, 4, 4, 4, 4, {0, 0, 9, 9});
  for (int dy = -4; dy <= 4; ++dy)
    for (int dx = -4; dx <= 4; ++dx)
      EXPECT_EQ(img.At(4 + dx, 4 + dy) == Black, std::abs(dx) <= 3 && std::abs(dy) <= 3 && dx * dx + dy * dy <= 11)
          << dx << "," << dy;
}

TEST(Sketch, ButtonsAndWritingAreaOnEveryScreen) {
  struct Case {
    const char* name;
    Device d;
    int rot;
  } cases[] = {{"pro upright", PaperPro, 0},
               {"pro landscape", PaperPro, 1},
               {"move upright", PaperProMove, 0},
               {"move landscape", PaperProMove, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetupRot(c.d, 0);
    Renderer r = NewRenderer();
    SetupRot(c.d, c.rot);
    const Geometry& g = Geom();
    auto [img, lay] = r.Sketch("ann@example.org", "Re: Minutes");
    EXPECT_EQ(img.width, g.W);
    EXPECT_EQ(lay.Back, g.BACK);
    EXPECT_EQ(lay.Review.X1, g.W - g.M);
    EXPECT_EQ(lay.Review.Y0, 64);
    EXPECT_EQ(lay.Undo, (Rect{g.M, g.H - 136, g.M + 300, g.H - 50}));
    EXPECT_EQ(lay.Clear, (Rect{g.M + 320, g.H - 136, g.M + 620, g.H - 50}));
    EXPECT_EQ(img.At(lay.Undo.X0, lay.Undo.Y0), Black);
    EXPECT_EQ(img.At(lay.Clear.X1 - 1, lay.Clear.Y1 - 1), Black);
    // One rule under the envelope, none doubling it at the writing's edge; then white paper.
    const Rect& wa = g.Writing;
    EXPECT_EQ(img.At(g.M, 300), LightGrey);
    for (int y = 302; y < wa.Y1; y += 7)
      for (int x = wa.X0; x < wa.X1; x += 7) ASSERT_EQ(img.At(x, y), White) << x << "," << y;
    // The hint, whichever fits, stays clear of CLEAR ALL and ends at the margin.
    int left = g.W, right = 0;
    for (int y = g.H - 115; y < g.H - 60; ++y)
      for (int x = lay.Clear.X1; x < g.W; ++x)
        if (img.At(x, y) != White) left = std::min(left, x), right = std::max(right, x);
    EXPECT_GE(left, lay.Clear.X1 + 28);
    EXPECT_LE(right, g.W - g.M + 2);
    EXPECT_GE(right, g.W - g.M - 6);
  }
  SetupRot(PaperPro, 0);
}

}  // namespace
}  // namespace ui
