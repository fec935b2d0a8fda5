// Draws the inbox, an article page and a type specimen with each candidate family, in a row, so
// hinting, the dashes, I/l/1 and O/0 can be judged at the sizes the screens use.
#include "compare.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "article_samples.h"
#include "pngio.h"
#include "samples.h"
#include "ui/doc.h"
#include "ui/inbox.h"
#include "ui/ui.h"

namespace screens {
namespace {

// A family as Debian installs it: the files of its regular, bold and italic faces.
struct Candidate {
  std::string name;
  std::string regular, bold, italic;  // empty: the built-in family
};

const Candidate kCandidates[] = {
    {"Go (before)", "/usr/share/fonts/fonts-go/Go-Regular.ttf", "/usr/share/fonts/fonts-go/Go-Bold.ttf",
     "/usr/share/fonts/fonts-go/Go-Italic.ttf"},
    {"Noto Sans (built in)", "", "", ""},
    {"Open Sans", "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf",
     "/usr/share/fonts/truetype/open-sans/OpenSans-Bold.ttf", "/usr/share/fonts/truetype/open-sans/OpenSans-Italic.ttf"},
    {"Clear Sans", "/usr/share/fonts/truetype/clear-sans/ClearSans-Regular.ttf",
     "/usr/share/fonts/truetype/clear-sans/ClearSans-Bold.ttf",
     "/usr/share/fonts/truetype/clear-sans/ClearSans-Italic.ttf"},
};

std::optional<std::vector<uint8_t>> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A family's font data, kept alive as long as the renderers made from it.
struct Loaded {
  std::string name;
  std::vector<std::vector<uint8_t>> files;
  ui::Family family;
};

std::vector<Loaded> loadCandidates() {
  std::vector<Loaded> out;
  for (const Candidate& c : kCandidates) {
    Loaded l{c.name, {}, ui::BuiltInFamily()};
    if (!c.regular.empty()) {
      bool ok = true;
      for (const std::string& p : {c.regular, c.bold, c.italic}) {
        auto data = readFile(p);
        if (!data) {
          std::fprintf(stderr, "screens: %s is not installed (%s); left out of the comparison\n", c.name.c_str(),
                       p.c_str());
          ok = false;
          break;
        }
        l.files.push_back(std::move(*data));
      }
      if (!ok) continue;
      // The symbol font stays the built-in one, so only the family differs.
      l.family = {l.files[0], l.files[1], l.files[2], ui::FontData(ui::Style::Fallback)};
    }
    out.push_back(std::move(l));
  }
  return out;
}

// Prose that shows what tells families apart on the panel.
ui::Doc specimen(ui::Renderer& r) {
  auto para = [](std::string t) { return article::Block{.Text = std::move(t)}; };
  std::vector<article::Block> blocks = {
      para("A well-known, twenty-first-century guide by Jean-Baptiste Müller-Lüdenscheid: pages 3-4 (not 3–4), "
           "1990–2026, and a pause — like this."),
      para("Illinois Il1| lIl1 Ill-fated; O0O 0O0 2030 00:10 ZIP 10010; rn m cl d; 5S 8B 6b 9g"),
      article::Block{.Heading = true, .Text = "Headings: Hamburg-Altona 10:00–12:00"},
      para("Tiếng Việt: Cảm ơn bạn, hẹn gặp lại ở Đà Nẵng. GROẞE Straße. Łódź, Győr, Þórsmörk, Şişli, "
           "București. Καλημέρα. Здравствуйте."),
      para("Symbols: → ← € ₹ ₺ № • … – — ✓ │ ½ ° ™ «quoted» „so“ ‘this’."),
  };
  ui::Doc d = r.NewDoc("Type specimen: well-known hyphens, 3–4 dashes — and Il1 O0", "Work (Fastmail)",
                       "From Ilona Lindqvist-O'Connell <ilona.l1ndqvist@example.org>  ·  Tue, Mar 3, 2026", blocks,
                       "An italic note: hyphen-minus, en dash – and em dash — in italics; Il1 O0.");
  d.Save = d.Reply = true;
  return d;
}

// The screens of one family on the current tablet: the inbox, the first article page, the specimen.
std::vector<base::Image> screensOf(const ui::Family& fam) {
  ui::Renderer r = ui::NewRenderer(fam);
  InstallPictures(r);
  std::vector<base::Image> out;
  out.push_back(r.Inbox(InboxSamples().front().second).first);
  out.push_back(r.Article(ArticleSamples(r).front().second, 0));
  out.push_back(r.Article(specimen(r), 0));
  return out;
}

enum class Arrange { Across, Down };

// The parts of the images inside the source rectangle, each under its family's name, placed left
// to right (whole screens) or top to bottom (details, so they can be viewed at their real size).
base::Image sideBySide(ui::Renderer& label, const std::vector<const base::Image*>& imgs,
                       const std::vector<std::string>& names, ui::Rect src, Arrange how) {
  const int gap = 24, bar = 70, w = src.X1 - src.X0, h = src.Y1 - src.Y0;
  const int n = static_cast<int>(imgs.size());
  const bool across = how == Arrange::Across;
  base::Image out = across ? base::Image::Filled(n * w + (n - 1) * gap, h + bar, ui::LightGrey)
                           : base::Image::Filled(w, n * (h + bar) + (n - 1) * gap, ui::LightGrey);
  for (int i = 0; i < n; ++i) {
    const int x0 = across ? i * (w + gap) : 0, y0 = across ? 0 : i * (h + bar + gap);
    const base::Image& img = *imgs[static_cast<size_t>(i)];
    ui::fill(out, x0, y0, x0 + w, y0 + bar, ui::White);
    ui::text(out, *label.btn, ui::Red, x0 + 20, y0 + 48, names[static_cast<size_t>(i)]);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (img.Contains(src.X0 + x, src.Y0 + y)) out.Set(x0 + x, y0 + bar + y, img.At(src.X0 + x, src.Y0 + y));
  }
  return out;
}

}  // namespace

int WriteComparison(const std::filesystem::path& dir) {
  const std::vector<Loaded> families = loadCandidates();
  std::vector<std::string> names;
  for (const Loaded& l : families) names.push_back(l.name);
  const char* screenNames[] = {"inbox", "article", "specimen"};
  int written = 0;
  for (ui::Device d : {ui::PaperPro, ui::PaperProMove}) {
    ui::SetupRot(d, 0);
    const ui::Geometry& g = ui::Geom();
    ui::Renderer label = ui::NewRenderer();
    std::vector<std::vector<base::Image>> shots;
    for (const Loaded& l : families) shots.push_back(screensOf(l.family));
    for (size_t s = 0; s < std::size(screenNames); ++s) {
      std::vector<const base::Image*> imgs;
      for (const auto& per : shots) imgs.push_back(&per[s]);
      const std::string stem = std::string("compare-") + (d == ui::PaperPro ? "pro" : "move") + "-" + screenNames[s];
      // The whole screen, and a part of it at its real size: the first rows of the inbox, the
      const ui::Rect whole{0, 0, g.W, g.H};
      // opening lines of an article, the specimen's prose below its title.
      const int top = s == 0 ? 370 : s == 1 ? 230 : 420;
      const int left = s == 0 ? g.M : g.A - 10;
      const ui::Rect detail{left, top, left + 1000, top + 440};
      for (auto [suffix, rect, how] : {std::tuple{"", whole, Arrange::Across}, {"-detail", detail, Arrange::Down}}) {
        std::filesystem::path out = dir / (stem + suffix + ".png");
        if (auto st = pngio::Write(out, sideBySide(label, imgs, names, rect, how)); !st) {
          std::fprintf(stderr, "screens: %s\n", st.error().What().c_str());
          return -1;
        }
        ++written;
      }
    }
  }
  return written;
}

}  // namespace screens
