// A message saved as a PDF, read back by real readers: qpdf finds no fault, poppler gives back
// the message's words in order from fonts the file carries, and the pictures are images in it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "app/app.h"
#include "base/files.h"
#include "harness.h"
#include "pdfout/jpeg.h"
#include "store/folder.h"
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

// What a reader's tool prints for the file (its arguments before the file, rest after), or ""
// when it fails.
std::string output(const std::string& tool, const fs::path& file, const fs::path& dir, const std::string& rest = "") {
  const fs::path out = dir / "out.txt";
  if (run(tool + " '" + file.string() + "' " + rest + " > '" + out.string() + "' 2>&1") != 0) return "";
  return base::ReadFile(out, 1 << 22).value_or("");
}

// The words of a text, for comparing what a reader extracts with what was written regardless of
// where the lines broke.
std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Whether the words of want appear in got in order, each right after the one before.
bool inOrder(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  for (size_t i = 0; i + want.size() <= got.size(); i++)
    if (std::equal(want.begin(), want.end(), got.begin() + static_cast<ptrdiff_t>(i))) return true;
  return false;
}

TEST(Export, TheMessageIsTextReadersCanFind) {
  ui::SetupRot(ui::PaperPro, 0);
  testkit::TempDir data;
  Config cfg = testConfig(data.Path());
  cfg.Accounts = {imap::Account{.Name = "Home", .Host = "imap.example.com", .User = "me@example.com"}};
  auto a = New(nullptr, cfg);
  const ui::Geometry& g = ui::Geom();
  const int column = g.W - 2 * g.A;
  Msg m;
  m.UID = 1;
  m.From = "Ann";
  m.Subject = "Photographs from the island, with notes";
  m.HasBody = true;
  const std::vector<std::string> paragraphs = {
      "The walk along the cliffs, the harbour at low tide and the lighthouse, with the evening ferry on its "
      "way back to the mainland.",
      "Καλημέρα από το νησί: the Greek neighbours waved from the quay.",
      "Привет с острова, said the Russian captain of the ferry.",
      "灯台の近くで会いましょう and then the market on Saturday.",
      "A final line after the pictures, so the order of the pages shows.",
  };
  for (int i = 0; i < 3; i++) {
    m.Blocks.push_back({false, "", paragraphs[static_cast<size_t>(i)]});
    std::string path =
        store::keep(base::Context::Background(), a->cfg.DataDir, "m|" + std::to_string(i),
                    photo(900 + 100 * i, 600 + 50 * i, i), column);
    ASSERT_FALSE(path.empty());
    m.Blocks.push_back({false, path, "Picture " + std::to_string(i + 1) + " of the series."});
  }
  m.Blocks.push_back({true, "", "Where to meet"});
  for (size_t i = 3; i < paragraphs.size(); i++) m.Blocks.push_back({false, "", paragraphs[i]});
  a->st.Boxes[boxKey("me@example.com", "")].Msgs.push_back(m);
  std::string pdf;
  {
    absl::MutexLock lock(&a->mu);
    a->open(0);
    auto bytes = a->exportDoc(m.Subject);
    ASSERT_TRUE(bytes) << bytes.error().text;
    pdf = *bytes;
    EXPECT_TRUE(a->doc->Save);  // the open article keeps its button
  }

  const fs::path dir = data.Path(), file = dir / "message.pdf";
  ASSERT_TRUE(base::WriteFileWhole(file, pdf, 0644));
  ASSERT_EQ(run("qpdf --check '" + file.string() + "' > '" + (dir / "qpdf.txt").string() + "' 2>&1"), 0)
      << base::ReadFile(dir / "qpdf.txt", 1 << 20).value_or("");

  // Every word comes back, in reading order across pages and pictures; nothing of the screen's
  // buttons, counter or hints is in the document.
  const std::string plain = output("pdftotext -enc UTF-8", file, dir, "-");
  const std::vector<std::string> text = words(plain);
  ASSERT_FALSE(text.empty());
  const std::vector<std::string> title = words(m.Subject);
  EXPECT_TRUE(std::equal(title.begin(), title.end(), text.begin()));  // the envelope leads
  std::vector<std::string> all;
  for (size_t i = 0; i < paragraphs.size(); i++) {
    SCOPED_TRACE(paragraphs[i]);
    EXPECT_TRUE(inOrder(text, words(paragraphs[i])));
    if (i < 3) {
      auto more = words(paragraphs[i] + " Picture " + std::to_string(i + 1) + " of the series.");
      all.insert(all.end(), more.begin(), more.end());
    } else {
      if (i == 3) all.insert(all.end(), {"Where", "to", "meet"});
      auto more = words(paragraphs[i]);
      all.insert(all.end(), more.begin(), more.end());
    }
  }
  EXPECT_TRUE(inOrder(text, all));
  for (const char* screenOnly : {"BACK", "SAVE...", "REPLY", "HOME", "tap", "1 / "})
    EXPECT_EQ(plain.find(screenOnly), std::string::npos) << screenOnly;

  // Each font is in the file (Latin, its bold for the heading, the CJK face), each a subset.
  const std::string fonts = output("pdffonts", file, dir);
  std::istringstream rows(fonts);
  int embedded = 0;
  for (std::string row; std::getline(rows, row);) {
    if (row.find("CID TrueType") == std::string::npos) continue;
    std::istringstream cols(row);
    std::vector<std::string> c;
    for (std::string w; cols >> w;) c.push_back(w);
    // name, type (three words), encoding, then emb sub uni: all yes.
    ASSERT_GE(c.size(), 8u) << row;
    EXPECT_EQ(c[c.size() - 5], "yes") << row;  // embedded
    EXPECT_EQ(c[c.size() - 4], "yes") << row;  // a subset
    EXPECT_EQ(c[c.size() - 3], "yes") << row;  // with its map to the characters
    embedded++;
  }
  EXPECT_GE(embedded, 3) << fonts;
  EXPECT_EQ(std::count(fonts.begin(), fonts.end(), '\n'), embedded + 2) << "a font that is not embedded: " << fonts;

  // The pictures are images of the file, each once; the document bears the message's name.
  const std::string images = output("pdfimages -list", file, dir);
  EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 3 + 2) << images;
  const std::string info = output("pdfinfo", file, dir);
  EXPECT_NE(info.find("Title: "), std::string::npos);
  EXPECT_EQ(info.find(m.Subject), info.find_first_not_of(' ', info.find("Title:") + 6)) << info;
}

}  // namespace
}  // namespace app
