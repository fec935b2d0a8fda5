// The presenter's cost beside a full-frame copy of the RGBA render buffer, measured in the same
// run: whole changed frames on each tablet and orientation, a band, and a pen-sized rectangle.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "screen.h"

namespace {

struct Rig : benchpresent::Screen {
  base::Image a, b;  // two frames that differ in every row
};

std::unique_ptr<Rig> rig(ui::Device d, int rotation) {
  auto r = std::make_unique<Rig>();
  if (!benchpresent::Connect(*r, d, rotation)) return nullptr;
  const auto& g = ui::Geom();
  r->a = base::Image::Filled(g.W, g.H, ui::White);
  r->b = base::Image::Filled(g.W, g.H, ui::White);
  for (int y = 0; y < g.H; y++) {  // text-like stripes, different in every row
    ui::fill(r->a, (y * 37) % g.W, y, (y * 37) % g.W + 200, y + 1, ui::Black);
    ui::fill(r->b, (y * 53) % g.W, y, (y * 53) % g.W + 300, y + 1, ui::Grey);
  }
  r->display->Present(r->a);
  return r;
}

void BM_CopyRGBA(benchmark::State& st) {
  ui::SetupRot(static_cast<ui::Device>(st.range(0)), 0);
  const auto& g = ui::Geom();
  std::vector<uint8_t> src(static_cast<size_t>(g.W) * g.H * 4, 1), dst(src.size());
  for (auto _ : st) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyRGBA)->Arg(ui::PaperPro)->Arg(ui::PaperProMove)->Unit(benchmark::kMillisecond);

// A fully changed frame: alternate between two frames that differ in every row.
void BM_PresentFull(benchmark::State& st) {
  auto r = rig(static_cast<ui::Device>(st.range(0)), static_cast<int>(st.range(1)));
  if (!r) {
    st.SkipWithError("no connection");
    return;
  }
  bool flip = false;
  for (auto _ : st) {
    r->display->Present(flip ? r->a : r->b);
    flip = !flip;
  }
  ui::SetupRot(ui::PaperPro, 0);
}
BENCHMARK(BM_PresentFull)
    ->Args({ui::PaperPro, 0})
    ->Args({ui::PaperProMove, 0})
    ->Args({ui::PaperPro, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A band of 40 changed rows on the Paper Pro upright.
void BM_PresentBand40(benchmark::State& st) {
  auto r = rig(ui::PaperPro, 0);
  if (!r) {
    st.SkipWithError("no connection");
    return;
  }
  base::Image img = r->a;
  bool flip = false;
  for (auto _ : st) {
    ui::fill(img, 100, 1000, 900, 1040, flip ? ui::Black : ui::Grey);
    r->display->Present(img);
    flip = !flip;
  }
}
BENCHMARK(BM_PresentBand40)->Unit(benchmark::kMillisecond)->UseRealTime();

// A pen-sized rectangle of 40 x 40 pixels.
void BM_PresentRect40(benchmark::State& st) {
  auto r = rig(static_cast<ui::Device>(st.range(0)), 0);
  if (!r) {
    st.SkipWithError("no connection");
    return;
  }
  base::Image img = r->a;
  bool flip = false;
  for (auto _ : st) {
    ui::fill(img, 500, 800, 540, 840, flip ? ui::Black : ui::Grey);
    r->display->PresentRect(img, {500, 800, 540, 840});
    flip = !flip;
  }
  ui::SetupRot(ui::PaperPro, 0);
}
BENCHMARK(BM_PresentRect40)
    ->Arg(ui::PaperPro)
    ->Arg(ui::PaperProMove)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
