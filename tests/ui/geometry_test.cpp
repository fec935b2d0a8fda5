/*
 * Checks the screen geometry that SetupRot sets up for each tablet model and rotation against a
 * table of expected values. It also checks that BufRect maps a rectangle of the turned panel onto
 * the upright buffer the same way the presenter maps pixels, and that Rect, Key and device names
 * behave as expected. The tests change the shared geometry that Geom() returns, so each one that
 * calls SetupRot restores PaperPro upright before it ends.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ui/ui.h"
#include "ui/rect_print.h"

namespace ui {
namespace {

// One expected geometry; the table lists only rotations 0 and 1, and the loop reuses each entry
// for its twin rotation.
struct GeoCase {
  Device d;
  int rot;
  Geometry want;
};

// Fills an expected Geometry field by field; BACK is not a parameter because every case places it
// the same way: from M, 230 wide, rows 64 to 150.
Geometry geo(int W, int H, int PW, int PH, int NW, int NH, int M, int A, int R, int RH, int LR, int LRH, int KW, int KH,
             int KT, Rect save, Rect reply, Rect writing) {
  Geometry g;
  g.W = W, g.H = H, g.PW = PW, g.PH = PH, g.NW = NW, g.NH = NH, g.M = M, g.A = A, g.R = R, g.RH = RH, g.LR = LR;
  g.LRH = LRH, g.KW = KW, g.KH = KH, g.KT = KT;
  g.BACK = {M, 64, M + 230, 150};
  g.SAVE = save, g.REPLY = reply, g.Writing = writing;
  return g;
}

TEST(Geometry, EveryValueForEachTabletAndOrientation) {
  const GeoCase cases[] = {
      {PaperPro, 0, geo(1620, 2160, 1620, 2160, 1620, 2160, 100, 130, 8, 201, 11, 158, 154, 168, 1290,
                        {1290, 64, 1520, 150}, {1060, 64, 1270, 150}, {60, 330, 1560, 1970})},
      {PaperPro, 1, geo(2160, 1620, 2160, 1620, 1620, 2160, 100, 330, 6, 178, 8, 150, 208, 140, 1020,
                        {1830, 64, 2060, 150}, {1600, 64, 1810, 150}, {60, 330, 2100, 1430})},
      {PaperProMove, 0, geo(1192, 2120, 954, 1696, 954, 1696, 60, 80, 8, 196, 11, 154, 111, 168, 1290,
                            {902, 64, 1132, 150}, {672, 64, 882, 150}, {30, 330, 1162, 1930})},
      {PaperProMove, 1, geo(2120, 1192, 1696, 954, 954, 1696, 60, 310, 3, 214, 5, 154, 204, 118, 680,
                            {1830, 64, 2060, 150}, {1600, 64, 1810, 150}, {30, 330, 2090, 1002})},
  };
  for (const GeoCase& c : cases) {
    // Rotation 2 is landscape too, rotation 3 (upside down) upright.
    for (int rot : c.rot == 0 ? std::vector{0, 3} : std::vector{1, 2}) {
      SCOPED_TRACE(testing::Message() << "device " << c.d << " rotation " << rot);
      // Geom() is read only after SetupRot, so each pass checks the values for its own device and
      // rotation.
      SetupRot(c.d, rot);
      const Geometry& g = Geom();
      const Geometry& w = c.want;
      EXPECT_EQ(g.r, rot);
      // Compared with the table's rotation rather than rot, so rotation 2 must report landscape
      // and rotation 3 upright.
      EXPECT_EQ(g.landscape, c.rot == 1);
      EXPECT_EQ(g.Move, c.d == PaperProMove);
      EXPECT_EQ(std::tie(g.W, g.H, g.PW, g.PH, g.NW, g.NH), std::tie(w.W, w.H, w.PW, w.PH, w.NW, w.NH));
      EXPECT_EQ(std::tie(g.M, g.A, g.R, g.RH, g.LR, g.LRH), std::tie(w.M, w.A, w.R, w.RH, w.LR, w.LRH));
      EXPECT_EQ(std::tie(g.KW, g.KH, g.KT), std::tie(w.KW, w.KH, w.KT));
      EXPECT_EQ(g.BACK, w.BACK);
      EXPECT_EQ(g.SAVE, w.SAVE);
      EXPECT_EQ(g.REPLY, w.REPLY);
      EXPECT_EQ(g.Writing, w.Writing);
      if (g.landscape) {
        // PaperPro: 2160 - 2 * 330 = 1500; PaperProMove: 2120 - 2 * 310 = 1500.
        EXPECT_EQ(g.W - 2 * g.A, 1500);  // the article column is capped
      }
    }
  }
  SetupRot(PaperPro, 0);
}

// Each rotation's rectangle mapping must agree with the presenter's pixel mapping: a one-pixel
// rectangle at (x, y) of the turned panel covers exactly the upright pixel the presenter writes.
TEST(Geometry, BufRectFollowsThePixelMapping) {
  for (Device d : {PaperPro, PaperProMove}) {
    for (int rot = 0; rot < 4; ++rot) {
      SetupRot(d, rot);
      const Geometry& g = Geom();
      SCOPED_TRACE(testing::Message() << "device " << d << " rotation " << rot);
      // The whole turned panel covers the whole native buffer.
      EXPECT_EQ(BufRect(0, 0, g.PW, g.PH), (Rect{0, 0, g.NW, g.NH}));
      EXPECT_EQ(BufRect(g.PW, g.PH, 0, 0), (Rect{0, 0, g.NW, g.NH}));  // corners in either order
      for (auto [x, y] : {std::pair{0, 0}, {17, 5}, {g.PW - 1, g.PH - 1}, {g.PW - 1, 0}}) {
        // For example, PaperPro at rotation 1 (NW 1620) sends (17, 5) to (1614, 17).
        int ux = x, uy = y;
        if (rot == 1) ux = g.NW - 1 - y, uy = x;
        if (rot == 2) ux = y, uy = g.NH - 1 - x;
        if (rot == 3) ux = g.NW - 1 - x, uy = g.NH - 1 - y;
        EXPECT_EQ(BufRect(x, y, x + 1, y + 1), (Rect{ux, uy, ux + 1, uy + 1})) << x << "," << y;
      }
    }
  }
  SetupRot(PaperPro, 0);
}

TEST(Geometry, RectAndDeviceNames) {
  Rect zero;
  EXPECT_TRUE(zero.Empty());
  EXPECT_FALSE(zero.In(0, 0));
  // In is half-open: X0 and Y0 are inside, X1 and Y1 are outside.
  Rect r{10, 20, 30, 40};
  EXPECT_TRUE(r.In(10, 20));
  EXPECT_TRUE(r.In(29, 39));
  EXPECT_FALSE(r.In(30, 39));
  EXPECT_FALSE(r.In(29, 40));
  Key k{{1, 2, 3, 4}, "a", "a", KeyAct::None};
  EXPECT_TRUE(k.In(1, 2));
  EXPECT_EQ(String(PaperProMove), "reMarkable Paper Pro Move");
  EXPECT_EQ(String(PaperPro), "reMarkable Paper Pro");
  // A Device value outside the two models falls back to the PaperPro name.
  EXPECT_EQ(String(static_cast<Device>(7)), "reMarkable Paper Pro");
}

}  // namespace
}  // namespace ui
