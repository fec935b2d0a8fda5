// The resampling table: its weights, its cover rectangles and the pixels it writes.
#include "ui/panel.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

class PanelTest : public ::testing::Test {
 protected:
  void TearDown() override { SetupRot(PaperPro, 0); }
};

TEST_F(PanelTest, TapWeightsSumTo256AndStayInTheSource) {
  struct Case {
    int n, s;
  } cases[] = {{954, 1192}, {1696, 2120}, {1620, 1620}, {7, 20}, {3, 3}};
  for (auto c : cases) {
    auto t = taps(c.n, c.s);
    ASSERT_EQ(t.size(), static_cast<size_t>(c.n));
    for (int k = 0; k < c.n; k++) {
      int sum = 0;
      for (int e = 0; e < 3; e++) {
        sum += t[k].w[e];
        EXPECT_GE(t[k].i[e], 0);
        EXPECT_LT(t[k].i[e], c.s);
      }
      EXPECT_EQ(sum, 256) << c.n << "/" << c.s << " at " << k;
    }
  }
  // Equal sizes: every tap is one source pixel of full weight.
  auto same = taps(5, 5);
  for (int k = 0; k < 5; k++) {
    EXPECT_EQ(same[k].i[0], k);
    EXPECT_EQ(same[k].w[0], 256);
  }
  // The Move's columns: 1192 / 954 mixes two neighbours, the first mostly.
  auto move = taps(954, 1192);
  EXPECT_EQ(move[0].i[0], 0);
  EXPECT_EQ(move[0].i[1], 1);
  EXPECT_EQ(move[0].w[0], 205);  // 1 / 1.2495 of the span
  EXPECT_EQ(move[0].w[1], 51);
}

TEST_F(PanelTest, RectCoversTheResamplingReach) {
  SetupRot(PaperProMove, 0);
  Panel p = NewPanel();
  EXPECT_EQ(p.Rect({0, 100, 1192, 110}), (Rect{0, 79, 954, 89}));
  EXPECT_EQ(p.Rect({0, 0, 1192, 2120}), (Rect{0, 0, 954, 1696}));
  SetupRot(PaperPro, 1);
  Panel turned = NewPanel();
  EXPECT_EQ(turned.Rect({-5, 10, 3000, 20}), (Rect{0, 10, 2160, 20}));
}

// Known pixels worked out by hand. On the Move both axes shrink by about 1.25, so panel pixel
// (0, 0) mixes source columns and rows 0 and 1 with weights 205 and 51 (of 256) each way. With
// red, green, blue and white in that 2x2 corner and black elsewhere:
//   red   = (205*205 + 51*51) * 255 >> 16 = 173   (red pixel + white pixel)
//   green = (51*205 + 51*51) * 255 >> 16 = 50     (green pixel + white pixel)
//   blue  = (205*51 + 51*51) * 255 >> 16 = 50     (blue pixel + white pixel)
// and RGB565 keeps the top 5, 6, 5 bits: 21 << 11 | 12 << 5 | 6 = 0xA986. Panel column 1 takes
// source columns 1 and 2 (weights 154 and 102), so it sees only the green/white column at 154:
//   red = 154*51*255 >> 16 = 30, green = (154*205 + 154*51) * 255 >> 16 = 153, blue = 30
// giving 3 << 11 | 38 << 5 | 3 = 0x1CC3.
TEST_F(PanelTest, ResampledPixelsMatchHandWorkedValues) {
  SetupRot(PaperProMove, 0);
  const auto& g = Geom();
  Panel p = NewPanel();
  base::Image img = base::Image::Filled(g.W, g.H, Black);
  img.Set(0, 0, base::Color{255, 0, 0, 255});
  img.Set(1, 0, base::Color{0, 255, 0, 255});
  img.Set(0, 1, base::Color{0, 0, 255, 255});
  img.Set(1, 1, White);
  EXPECT_EQ(p.at(img.pix.data(), img.stride, 0, 0), (std::array<uint8_t, 3>{173, 50, 50}));
  EXPECT_EQ(p.at(img.pix.data(), img.stride, 1, 0), (std::array<uint8_t, 3>{30, 153, 30}));
  std::vector<uint8_t> fb(static_cast<size_t>(g.NW) * g.NH * 2, 0xAA);
  p.RGB565(img, {0, 0, 3, 3}, fb);
  auto px = [&](int x, int y) {
    size_t o = (static_cast<size_t>(y) * g.NW + x) * 2;
    return fb[o] | fb[o + 1] << 8;
  };
  EXPECT_EQ(px(0, 0), 0xA986);
  EXPECT_EQ(px(1, 0), 0x1CC3);
  EXPECT_EQ(px(2, 2), 0);       // black inside the rectangle
  EXPECT_EQ(px(3, 0), 0xAAAA);  // outside it: untouched
  EXPECT_EQ(px(0, 3), 0xAAAA);
}

// Without resampling a pixel is only packed: (0x12, 0x34, 0x56) is 2 << 11 | 13 << 5 | 10.
// Turned a quarter, panel (x, y) lands at upright (NW - 1 - y, x).
TEST_F(PanelTest, UnscaledPixelsArePackedAtTheirPlace) {
  for (int r : {0, 1}) {
    SetupRot(PaperPro, r);
    const auto& g = Geom();
    Panel p = NewPanel();
    base::Image img = base::Image::Filled(g.W, g.H, Black);
    img.Set(3, 4, base::Color{0x12, 0x34, 0x56, 255});
    std::vector<uint8_t> fb(static_cast<size_t>(g.NW) * g.NH * 2, 0);
    p.RGB565(img, {0, 0, 8, 8}, fb);
    int ux = r == 0 ? 3 : g.NW - 1 - 4, uy = r == 0 ? 4 : 3;
    size_t o = (static_cast<size_t>(uy) * g.NW + ux) * 2;
    EXPECT_EQ(fb[o] | fb[o + 1] << 8, 0x11AA) << "rotation " << r;
  }
}

// Every orientation of both tablets: the fast row path writes what the plain per-pixel `at`
// (pinned by hand above) gives, or the buffer pixel itself when the sizes match, at its upright
// place.
TEST_F(PanelTest, EveryOrientationWritesWhatAtGives) {
  for (Device d : {PaperPro, PaperProMove}) {
    for (int r = 0; r < 4; r++) {
      SetupRot(d, r);
      const auto& g = Geom();
      Panel p = NewPanel();
      base::Image img = base::Image::New(g.W, g.H);
      for (size_t i = 0; i < img.pix.size(); i++)
        img.pix[i] = static_cast<uint8_t>(i * 7 + i / 4093);
      std::vector<uint8_t> fb(static_cast<size_t>(g.NW) * g.NH * 2);
      Rect rc{13, 17, g.PW - 5, g.PH - 3};
      p.RGB565(img, rc, fb);
      int bad = 0;
      for (int y = rc.Y0; y < rc.Y1; y += 7) {
        for (int x = rc.X0; x < rc.X1; x += 5) {
          std::array<uint8_t, 3> c;
          if (g.PW != g.W) {
            c = p.at(img.pix.data(), img.stride, x, y);
          } else {
            const uint8_t* q = img.Row(y) + x * 4;
            c = {q[0], q[1], q[2]};
          }
          auto want = static_cast<uint16_t>((c[0] >> 3) << 11 | (c[1] >> 2) << 5 | c[2] >> 3);
          int ux = x, uy = y;
          if (r == 1) ux = g.NW - 1 - y, uy = x;
          if (r == 2) ux = y, uy = g.NH - 1 - x;
          if (r == 3) ux = g.NW - 1 - x, uy = g.NH - 1 - y;
          size_t o = (static_cast<size_t>(uy) * g.NW + ux) * 2;
          bad += (fb[o] | fb[o + 1] << 8) != want;
        }
      }
      EXPECT_EQ(bad, 0) << String(d) << " rotation " << r;
    }
  }
}

// The resampling runs vector code on most pixels (SSE2 here, NEON on the tablet) and plain code
// on the rest: columns whose taps reach past the row's end and the last few bytes of an odd-width
// rectangle. Every pixel of such rectangles, on a picture of noise, is checked against `at`.
TEST_F(PanelTest, VectorAndPlainPathsAgreeWithAt) {
  struct Case {
    int r;
    Rect rc;
  } cases[] = {
      {0, {0, 0, 954, 40}},         // full width: the last columns take the plain path
      {0, {951, 1650, 954, 1696}},  // only the right edge, down to the last row
      {0, {3, 5, 8, 9}},            // five columns: one vector block of lanes and a tail
      {0, {100, 200, 101, 203}},    // one column: the tail alone
      {1, {0, 0, 1696, 9}},         // turned: rows scattered upright
      {3, {17, 900, 954, 911}},
  };
  for (auto c : cases) {
    SetupRot(PaperProMove, c.r);
    const auto& g = Geom();
    Panel p = NewPanel();
    base::Image img = base::Image::New(g.W, g.H);
    uint32_t seed = 12345;
    for (auto& b : img.pix) {
      seed = seed * 1103515245 + 12345;
      b = static_cast<uint8_t>(seed >> 23);
    }
    std::vector<uint8_t> fb(static_cast<size_t>(g.NW) * g.NH * 2);
    p.RGB565(img, c.rc, fb);
    int bad = 0;
    for (int y = c.rc.Y0; y < c.rc.Y1; y++) {
      for (int x = c.rc.X0; x < c.rc.X1; x++) {
        auto col = p.at(img.pix.data(), img.stride, x, y);
        auto want = static_cast<uint16_t>((col[0] >> 3) << 11 | (col[1] >> 2) << 5 | col[2] >> 3);
        int ux = x, uy = y;
        if (c.r == 1) ux = g.NW - 1 - y, uy = x;
        if (c.r == 3) ux = g.NW - 1 - x, uy = g.NH - 1 - y;
        size_t o = (static_cast<size_t>(uy) * g.NW + ux) * 2;
        bad += (fb[o] | fb[o + 1] << 8) != want;
      }
    }
    EXPECT_EQ(bad, 0) << "rotation " << c.r << " " << c.rc.X0 << "," << c.rc.Y0 << " to " << c.rc.X1
                      << "," << c.rc.Y1;
  }
}

TEST_F(PanelTest, TurnedPixelsLandAtTheirUprightPlace) {
  struct Case {
    int r, x, y, ux, uy;
  } cases[] = {
      {1, 0, 0, 1619, 0}, {1, 10, 20, 1599, 10}, {2, 10, 20, 20, 2149}, {3, 10, 20, 1609, 2139}};
  for (auto c : cases) {
    SetupRot(PaperPro, c.r);
    const auto& g = Geom();
    Panel p = NewPanel();
    base::Image img = base::Image::Filled(g.W, g.H, Black);
    img.Set(c.x, c.y, White);
    std::vector<uint8_t> fb(static_cast<size_t>(g.NW) * g.NH * 2, 0);
    p.RGB565(img, {0, 0, g.PW, g.PH}, fb);
    size_t o = (static_cast<size_t>(c.uy) * g.NW + c.ux) * 2;
    EXPECT_EQ(fb[o] | fb[o + 1] << 8, 0xFFFF) << "rotation " << c.r;
    size_t white = 0;
    for (size_t i = 0; i < fb.size(); i += 2) white += fb[i] != 0;
    EXPECT_EQ(white, 1u) << "rotation " << c.r;
  }
}

TEST(RGB565, PacksTopBitsLowByteFirst) {
  uint8_t px[4 * 17];
  for (int i = 0; i < 17; i++) {
    px[i * 4] = 0xF8, px[i * 4 + 1] = 0x04, px[i * 4 + 2] = 0x1F, px[i * 4 + 3] = 0;
  }
  uint8_t out[34];
  toRGB565(px, out, 17);
  for (int i = 0; i < 17; i++) {
    EXPECT_EQ(out[i * 2] | out[i * 2 + 1] << 8, 0xF800 | 1 << 5 | 3) << i;
  }
}

}  // namespace
}  // namespace ui
