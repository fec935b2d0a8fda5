// The typed-reply screen after a key press (its text band redrawn in the kept buffer) and one pen
// segment of handwriting, beside BM_FrameMemcpy of inbox_bench.cpp, the reference copy of one
// whole render buffer measured in the same run.
#include <benchmark/benchmark.h>

#include <string>

#include "ui/reply.h"
#include "ui/ui.h"

namespace {

void setup(const benchmark::State& state) {
  ui::SetupRot(state.range(0) ? ui::PaperProMove : ui::PaperPro, 0);
}

// Text of about the given length in bytes: sentences and paragraphs, as a typed reply looks. The
// sentences differ, as a real reply's do, so no two lines of the band are alike.
std::string typed(size_t n) {
  const char* words[] = {"Thanks", "for",   "the",   "minutes,", "I",        "will",
                         "bring",  "spare", "hoses", "on",       "Saturday", "and",
                         "the",    "seed",  "trays", "before",   "noon."};
  std::string s;
  for (size_t i = 0; s.size() < n; ++i) {
    s += words[i % 17];
    s += std::to_string(i % 7);
    s += i % 61 == 60 ? "\n" : " ";
  }
  s.resize(n);
  return s;
}

// Argument 1 is the length of the text before the key press.
void BM_ComposeKeyPress(benchmark::State& state) {
  setup(state);
  ui::Renderer r = ui::NewRenderer();
  std::string text = typed(static_cast<size_t>(state.range(1)));
  r.Compose("ann@example.org", "Re: Minutes", text, 0);  // the buffer and keyboard exist already
  const std::string grown = text + "x";
  bool odd = false;
  for (auto _ : state) {
    // Alternate between two texts so every call has something new to draw.
    const ui::Composed c = r.Compose("ann@example.org", "Re: Minutes", odd ? grown : text, 0);
    benchmark::DoNotOptimize(c.Image.pix.data());
    odd = !odd;
  }
}

// The worst key press: a new line at the bottom of a full band moves every line up (and deleting
// it moves them back down), so the whole band changes.
void BM_ComposeScroll(benchmark::State& state) {
  setup(state);
  ui::Renderer r = ui::NewRenderer();
  std::string text = typed(4000);
  const std::string grown = text + "\n";
  r.Compose("ann@example.org", "Re: Minutes", text, 0);
  bool odd = false;
  for (auto _ : state) {
    const ui::Composed c = r.Compose("ann@example.org", "Re: Minutes", odd ? grown : text, 0);
    benchmark::DoNotOptimize(c.Image.pix.data());
    odd = !odd;
  }
}

void BM_StrokeSegment(benchmark::State& state) {
  setup(state);
  base::Image frame = ui::blank();
  const ui::Rect& wa = ui::Geom().Writing;
  int x = wa.X0 + 100, y = wa.Y0 + 100;
  for (auto _ : state) {
    // A typical pen movement between two reports: a few pixels.
    ui::Stroke(frame, x, y, x + 4, y + 3, wa);
    x = x + 4 < wa.X1 - 100 ? x + 4 : wa.X0 + 100;
    benchmark::DoNotOptimize(frame.pix.data());
  }
}

// First argument 0: the Paper Pro (1620 x 2160); 1: the Paper Pro Move (1192 x 2120).
BENCHMARK(BM_ComposeKeyPress)->Args({0, 60})->Args({0, 4000})->Args({1, 60})->Args({1, 4000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposeScroll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrokeSegment)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
