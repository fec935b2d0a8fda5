// A message saved as a PDF, read back by real readers: qpdf finds no fault, and poppler draws
// every page at the screen's size as the article view drew it, within what JPEG costs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/app.h"
#include "base/files.h"
#include "pdfout/jpeg.h"
#include "testing/servers.h"
#include "ui/ui.h"

namespace app {
namespace {

namespace fs = std::filesystem;

int run(const std::string& cmd) {
  int st = std::system(cmd.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// A photo-like picture: smooth colour with a few sharp bands, different for every seed.
std::string photo(int w, int h, int seed) {
  base::Image img = base::Image::New(w, h);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      auto c = [](double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); };
      bool band = (x / 40 + y / 40 + seed) % 7 == 0;
      img.Set(x, y, {c(128 + 100 * std::sin(x / 90.0 + seed)), c(band ? 20 : 140 + 90 * std::cos(y / 70.0)),
                     c(60 + 40 * seed), 255});
    }
  }
  std::string jpeg;
  EXPECT_TRUE(pdfout::encodeJPEG(img, 90, jpeg));
  return jpeg;
}

struct ppm {
  int w = 0, h = 0;
  std::string pix;
};

ppm readPPM(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  ppm p;
  in >> magic >> p.w >> p.h >> maxval;
  in.get();
  p.pix.assign(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(magic, "P6");
  EXPECT_EQ(p.pix.size(), static_cast<size_t>(p.w) * p.h * 3);
  return p;
}

// The mean difference per channel between a page as read and as drawn, and the share of pixels
// that differ by more than JPEG's ringing around text explains.
struct difference {
  double mean = 0;
  double far = 0;
};

difference compare(const ppm& got, const base::Image& want, ui::Rect r) {
  difference d;
  size_t n = 0, far = 0;
  double sum = 0;
  for (int y = r.Y0; y < r.Y1; y++) {
    const uint8_t* row = want.Row(y);
    for (int x = r.X0; x < r.X1; x++) {
      const char* p = &got.pix[(static_cast<size_t>(y) * got.w + x) * 3];
      int worst = 0;
      for (int c = 0; c < 3; c++) {
        int delta = std::abs(static_cast<int>(static_cast<uint8_t>(p[c])) - row[x * 4 + c]);
        sum += delta;
        worst = std::max(worst, delta);
      }
      far += worst > 64;
      n++;
    }
  }
  d.mean = sum / (3.0 * n);
  d.far = static_cast<double>(far) / n;
  return d;
}

TEST(Export, ReadersShowThePagesAsDrawn) {
  ui::SetupRot(ui::PaperPro, 0);
  testkit::TempDir data;
  Config cfg;
  cfg.DataDir = data.Path();
  cfg.Accounts = {imap::Account{.Name = "Home", .Host = "imap.example.com", .User = "me@example.com"}};
  auto a = New(nullptr, cfg);
  const ui::Geometry& g = ui::Geom();
  const int column = g.W - 2 * g.A;
  Msg m;
  m.UID = 1;
  m.From = "Ann";
  m.Subject = "Photographs from the island, with notes";
  m.HasBody = true;
  for (int i = 0; i < 4; i++) {
    std::string path = a->keep(base::Context::Background(), "m|" + std::to_string(i), photo(900 + 100 * i, 600 + 50 * i, i), column);
    ASSERT_FALSE(path.empty());
    m.Blocks.push_back({false, "", "Day " + std::to_string(i + 1) + ": the walk along the cliffs, the harbour at low "
                                   "tide and the lighthouse, with the evening ferry on its way back to the mainland."});
    m.Blocks.push_back({false, path, "Picture " + std::to_string(i + 1) + " of the series."});
  }
  a->st.Boxes[boxKey("me@example.com", "")].Msgs.push_back(m);
  std::string pdf;
  ui::Doc shown;
  {
    std::lock_guard lock(a->mu);
    a->open(0);
    auto bytes = a->exportDoc();
    ASSERT_TRUE(bytes) << bytes.error().text;
    pdf = *bytes;
    shown = *a->doc;
  }
  const int pages = shown.Pages();
  ASSERT_GE(pages, 3);
  EXPECT_TRUE(shown.Save);  // the open article keeps its button; only the saved pages lose it
  shown.Save = false;

  const fs::path dir = data.Path(), file = dir / "message.pdf";
  ASSERT_TRUE(base::WriteFileWhole(file, pdf, 0644));
  ASSERT_EQ(run("qpdf --check '" + file.string() + "' > '" + (dir / "qpdf.txt").string() + "' 2>&1"), 0)
      << base::ReadFile(dir / "qpdf.txt", 1 << 20).value_or("");
  ASSERT_EQ(run("pdftoppm -scale-to-x " + std::to_string(g.W) + " -scale-to-y " + std::to_string(g.H) + " '" +
                file.string() + "' '" + (dir / "page").string() + "'"),
            0);
  EXPECT_FALSE(fs::exists(dir / ("page-" + std::to_string(pages + 1) + ".ppm")));

  std::vector<base::Image> drawn;
  for (int k = 0; k < pages; k++) drawn.push_back(a->r.Article(shown, k));
  for (int k = 0; k < pages; k++) {
    SCOPED_TRACE("page " + std::to_string(k + 1));
    ppm got = readPPM(dir / ("page-" + std::to_string(k + 1) + ".ppm"));
    ASSERT_EQ(got.w, g.W);
    ASSERT_EQ(got.h, g.H);
    const ui::Rect page{0, 0, g.W, g.H};
    difference own = compare(got, drawn[k], page);
    EXPECT_LT(own.mean, 3.0);
    EXPECT_LT(own.far, 0.02);
    // The header matches as closely: no SAVE... on a saved page.
    EXPECT_LT(compare(got, drawn[k], g.SAVE).mean, 10.0);
    // Its neighbour differs far more: the pages are in order, each its own.
    difference other = compare(got, drawn[(k + 1) % pages], page);
    EXPECT_GT(other.mean, 5 * own.mean);
  }
}

}  // namespace
}  // namespace app
