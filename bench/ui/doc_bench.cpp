// Opening a long message (laying out the whole document and drawing its first page) and turning
// a page of it, on each tablet; compare with BM_FrameMemcpy of the same run.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/doc.h"
#include "ui/ui.h"

namespace {

// A long newsletter: sections with headings, several paragraphs each and a picture with a
// caption, as big as stored pictures get (the column's width, and a tall one that the page
// must scale down).
std::vector<article::Block> longMessage() {
  std::vector<article::Block> blocks;
  const std::string para =
      "The committee met on Tuesday evening in the hall. The main points were the water rota for the summer "
      "months, the new compost bays near the east gate, the seed exchange on the first Sunday of the month "
      "and the open day in June, for which we still need volunteers for the tea stall and the plant sale.";
  for (int s = 0; s < 12; ++s) {
    blocks.push_back({.Heading = true, .Text = "Section " + std::to_string(s + 1) + ": news from the plots"});
    for (int p = 0; p < 5; ++p) blocks.push_back({.Text = para});
    blocks.push_back({.Image = s % 2 ? "wide" : "tall", .Text = "A caption that runs to a second line on the "
                                                                  "narrow tablet, naming who is in the picture."});
  }
  return blocks;
}

void install(ui::Renderer& r) {
  auto pics = std::make_shared<std::map<std::string, std::shared_ptr<const base::Image>>>();
  (*pics)["wide"] = std::make_shared<const base::Image>(base::Image::Filled(1360, 900, {90, 140, 60, 255}));
  (*pics)["tall"] = std::make_shared<const base::Image>(base::Image::Filled(1000, 1400, {60, 90, 140, 255}));
  r.Load = [pics](const std::string& n) { return pics->at(n); };
}

void BM_OpenLongMessage(benchmark::State& state) {
  ui::SetupRot(state.range(0) ? ui::PaperProMove : ui::PaperPro, 0);
  ui::Renderer r = ui::NewRenderer();
  install(r);
  std::vector<article::Block> blocks = longMessage();
  r.Article(r.NewDoc("Warm-up", "Work", "From A", blocks, ""), 0);  // glyphs rendered once, as after start
  int pages = 0;
  for (auto _ : state) {
    ui::Doc d = r.NewDoc("Spring newsletter of the allotment society", "Work",
                         "From Margarethe Oberholzer <margarethe@example.org>  ·  Tue, Mar 3, 2026 at 9:12 AM",
                         blocks, "Labels: Garden. This is a large message; only its beginning was downloaded.");
    base::Image img = r.Article(d, 0);
    pages = d.Pages();
    benchmark::DoNotOptimize(img.pix.data());
  }
  state.counters["pages"] = pages;
}

void BM_TurnPage(benchmark::State& state) {
  ui::SetupRot(state.range(0) ? ui::PaperProMove : ui::PaperPro, 0);
  ui::Renderer r = ui::NewRenderer();
  install(r);
  ui::Doc d = r.NewDoc("Spring newsletter", "Work", "From A", longMessage(), "");
  for (int p = 0; p < d.Pages(); ++p) r.Article(d, p);
  int p = 0;
  for (auto _ : state) {
    base::Image img = r.Article(d, p);
    p = (p + 1) % d.Pages();
    benchmark::DoNotOptimize(img.pix.data());
    ui::Recycle(std::move(img));  // as the application does once the page is shown
  }
}

// Argument 0: the Paper Pro; 1: the Paper Pro Move.
BENCHMARK(BM_OpenLongMessage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurnPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
