// Real PDF readers accept the file: qpdf finds no fault, and poppler renders each picture as a
// full 507 x 676 point page in the picture's own colours.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "pdfout/pdfout.h"
#include "testing/servers.h"

namespace pdfout {
namespace {

namespace fs = std::filesystem;

class Readers : public ::testing::Test {
 protected:

  // Runs a shell command line, returning its exit status.
  static int run(const std::string& cmd) {
    int st = std::system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }

  testkit::TempDir tmp_;
  fs::path dir_ = tmp_.Path();
};

// Four quadrants of distinct colours, so a stretched, shifted or channel-swapped page shows.
base::Image quadrants(int w, int h, const base::Color (&c)[4]) {
  base::Image img = base::Image::New(w, h);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) img.Set(x, y, c[(y * 2 / h) * 2 + x * 2 / w]);
  }
  return img;
}

struct ppm {
  int w = 0, h = 0;
  std::string pix;
  base::Color at(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * w + x) * 3;
    return {static_cast<uint8_t>(pix[i]), static_cast<uint8_t>(pix[i + 1]),
            static_cast<uint8_t>(pix[i + 2]), 255};
  }
};

ppm readPPM(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  ppm p;
  in >> magic >> p.w >> p.h >> maxval;
  in.get();  // the single white-space byte before the pixels
  EXPECT_EQ(magic, "P6");
  EXPECT_EQ(maxval, 255);
  p.pix.assign(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(p.pix.size(), static_cast<size_t>(p.w) * p.h * 3);
  return p;
}

bool near(base::Color a, base::Color b) {
  auto d = [](uint8_t x, uint8_t y) { return std::abs(int(x) - int(y)); };
  return d(a.r, b.r) <= 24 && d(a.g, b.g) <= 24 && d(a.b, b.b) <= 24;
}

TEST_F(Readers, QpdfAndPopplerAcceptTheFile) {
  const base::Color first[4] = {{220, 30, 30}, {30, 160, 60}, {40, 60, 200}, {250, 250, 250}};
  const base::Color second[4] = {{0, 0, 0}, {240, 200, 20}, {128, 128, 128}, {20, 180, 190}};
  // Pictures of other sizes and shapes than the page: each still fills the whole page.
  std::vector<base::Image> pages{quadrants(300, 200, first), quadrants(1620, 2160, second)};
  const fs::path file = dir_ / "out.pdf";
  auto st = Write(
      [&](std::string_view b) {
        std::ofstream(file, std::ios::binary).write(b.data(), static_cast<std::streamsize>(b.size()));
        return base::Ok();
      },
      pages);
  ASSERT_TRUE(st) << st.error().text;

  EXPECT_EQ(run("qpdf --check '" + file.string() + "' > '" + (dir_ / "qpdf.txt").string() + "' 2>&1"),
            0);
  ASSERT_EQ(run("pdftoppm -r 72 '" + file.string() + "' '" + (dir_ / "page").string() + "'"), 0);

  const base::Color* colours[] = {first, second};
  for (int k = 0; k < 2; k++) {
    SCOPED_TRACE(k);
    ppm p = readPPM(dir_ / ("page-" + std::to_string(k + 1) + ".ppm"));
    ASSERT_EQ(p.w, 507);
    ASSERT_EQ(p.h, 676);
    // The middle of each quadrant, and points near the page's corners.
    const int xs[2] = {p.w / 4, p.w * 3 / 4}, ys[2] = {p.h / 4, p.h * 3 / 4};
    const int cx[2] = {3, p.w - 4}, cy[2] = {3, p.h - 4};
    for (int q = 0; q < 4; q++) {
      base::Color want = colours[k][q];
      base::Color mid = p.at(xs[q % 2], ys[q / 2]), corner = p.at(cx[q % 2], cy[q / 2]);
      EXPECT_TRUE(near(mid, want)) << "quadrant " << q << ": " << int(mid.r) << "," << int(mid.g)
                                   << "," << int(mid.b);
      EXPECT_TRUE(near(corner, want)) << "corner " << q << ": " << int(corner.r) << ","
                                      << int(corner.g) << "," << int(corner.b);
    }
  }
  EXPECT_FALSE(fs::exists(dir_ / "page-3.ppm"));
}

}  // namespace
}  // namespace pdfout
