// The document writer's refusals, and a file whose numbering has gaps still reads.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "base/files.h"
#include "pdfout/document.h"
#include "testing/servers.h"

namespace pdfout {
namespace {

TEST(Document, RefusesWhatItCannotWrite) {
  EXPECT_EQ(Render(Document{.title = "x", .width = 100, .height = 100}).error().text, "nothing to export");
  // A font that is no font: an error, never a file whose text no reader can show.
  const std::string junk(2000, 'j');
  Document d{.title = "x", .width = 100, .height = 100};
  d.fonts.push_back({reinterpret_cast<const uint8_t*>(junk.data()), junk.size()});
  d.pages.push_back({.texts = {{.font = 0, .size = 12, .glyphs = {{.id = 5, .x = 10, .y = 20, .text = "a"}}}}});
  EXPECT_FALSE(Render(d));
}

TEST(Document, UnusedFontsAndSharedPicturesRead) {
  // The font is never drawn with: its objects stay empty. The picture on both pages is one image.
  const std::string junk(2000, 'j');
  auto pic = std::make_shared<const base::Image>(base::Image::Filled(40, 30, {20, 120, 200, 255}));
  Document d{.title = "Zwei Seiten", .width = 200, .height = 300};
  d.fonts.push_back({reinterpret_cast<const uint8_t*>(junk.data()), junk.size()});
  for (int k = 0; k < 2; k++)
    d.pages.push_back({.pictures = {{pic, 10, 10, 80, 60}}, .boxes = {{10, 100, 50, 104, {166, 27, 27, 255}}}});
  auto pdf = Render(d);
  ASSERT_TRUE(pdf) << pdf.error().text;
  testkit::TempDir tmp;
  const std::string file = tmp.File("d.pdf");
  ASSERT_TRUE(base::WriteFileWhole(file, *pdf, 0644));
  int st = std::system(("qpdf --check '" + file + "' > /dev/null 2>&1").c_str());
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  size_t images = 0;
  for (size_t at = pdf->find("/Subtype /Image"); at != std::string::npos; at = pdf->find("/Subtype /Image", at + 1))
    images++;
  EXPECT_EQ(images, 1u);
}

}  // namespace
}  // namespace pdfout
