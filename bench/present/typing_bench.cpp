// A key press on the typed-reply screen through the real presenter: the text band drawn, then
// the rows it changed converted into the display server's frame buffer and an update asked for,
// beside BM_CopyRGBA of present_bench.cpp measured in the same run. The scrolling key press (a
// word moved to a new line at the bottom of a full band, and DEL moving it back) is the worst.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "screen.h"
#include "ui/reply.h"

namespace {

struct typingRig : benchpresent::Screen {
  ui::Renderer r = ui::NewRenderer();
};

std::unique_ptr<typingRig> rig(ui::Device d) {
  ui::SetupRot(d, 0);  // the renderer is made for the tablet's geometry
  auto t = std::make_unique<typingRig>();
  if (!benchpresent::Connect(*t, d, 0)) return nullptr;
  return t;
}

// A reply of nearly the longest length, in sentences that differ, whose last word is one letter
// short of moving to a new line.
std::string brink(ui::Renderer& r) {
  std::string text;
  for (int i = 0; text.size() < 3700; ++i)
    text += "Sentence " + std::to_string(i) + " of the reply, about the hoses and the seed trays. ";
  text += "Last";
  const ui::Geometry& g = ui::Geom();
  auto lines = [&](const std::string& t) {
    return ui::wrapAll(*r.body, r.clean(t) + "\u2502", g.W - 2 * g.M).size();
  };
  while (lines(text + "x") == lines(text) && text.size() < 3990) text += "x";
  return text;
}

// Argument scroll 1: the key press scrolls the band; 0: an ordinary letter at the end of the
// text. Argument accent 1: the letter is an accented one (two bytes), typed on the accent layer.
void BM_TypedKeyPresented(benchmark::State& st) {
  auto t = rig(static_cast<ui::Device>(st.range(0)));
  if (!t) return st.SkipWithError("no connection");
  std::string text = brink(t->r);
  if (st.range(1) == 0) text.pop_back();
  const bool accent = st.range(2) == 1;
  const int layer = accent ? ui::LayerAccents : ui::LayerLower;
  const std::string grown = text + (accent ? "\u00e9" : "x");
  t->display->Present(t->r.Compose("ann@example.org", "Re: Minutes", text, layer).Image);
  bool grow = true;
  for (auto _ : st) {
    ui::Composed c = t->r.Compose("ann@example.org", "Re: Minutes", grow ? grown : text, layer);
    if (!c.Changed.Empty()) t->display->PresentRect(c.Image, c.Changed);
    grow = !grow;
  }
  ui::SetupRot(ui::PaperPro, 0);
}
BENCHMARK(BM_TypedKeyPresented)
    ->ArgNames({"device", "scroll", "accent"})
    ->Args({ui::PaperPro, 1, 0})
    ->Args({ui::PaperProMove, 1, 0})
    ->Args({ui::PaperPro, 0, 0})
    ->Args({ui::PaperProMove, 0, 0})
    ->Args({ui::PaperPro, 0, 1})
    ->Args({ui::PaperProMove, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
