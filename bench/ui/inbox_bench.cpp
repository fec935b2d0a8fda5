// Drawing the inbox with a full page of rows on each tablet, beside the reference cost of copying
// one whole render buffer with memcpy, measured in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "ui/inbox.h"
#include "ui/ui.h"

namespace {

ui::InboxView fullPage() {
  ui::InboxView v;
  v.Accounts = {"Work (Fastmail)", "Home", "Gmail"};
  v.Now = absl::FromUnixSeconds(1'800'000'000);
  v.Checked = v.Now - absl::Minutes(12);
  v.Loc = absl::UTCTimeZone();
  v.Label = "Inbox";
  v.ShowLabel = true;
  v.CanSelect = true;
  const char* from[] = {"Margarethe Oberholzer", "Νίκος Παπαδόπουλος", "Анна Кузнецова", "GitHub"};
  for (int i = 0; i < 50; ++i) {
    ui::Row r;
    r.From = from[i % 4];
    r.Subject = "Minutes of the committee meeting, the water rota and the compost bays " + std::to_string(i);
    r.Snippet = "Dear all, please find the minutes attached. The main points were the water rota for the summer.";
    r.Date = v.Now - absl::Hours(7 * i);
    r.Unread = i % 3 == 0;
    r.Attach = i % 4 == 1;
    if (i % 2) r.Labels = {"Garden", "Committee"};
    v.Rows.push_back(r);
  }
  return v;
}

void setup(const benchmark::State& state) {
  ui::SetupRot(state.range(0) ? ui::PaperProMove : ui::PaperPro, 0);
}

void BM_FrameMemcpy(benchmark::State& state) {
  setup(state);
  base::Image a = ui::blank(), b = ui::blank();
  for (auto _ : state) {
    std::memcpy(b.pix.data(), a.pix.data(), a.pix.size());
    benchmark::DoNotOptimize(b.pix.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(a.pix.size()));
}

void BM_Inbox(benchmark::State& state) {
  setup(state);
  ui::Renderer r = ui::NewRenderer();
  ui::InboxView v = fullPage();
  r.Inbox(v);  // the glyphs are rendered once, as on the tablet after the first screen
  for (auto _ : state) {
    auto [img, lay] = r.Inbox(v);
    benchmark::DoNotOptimize(img.pix.data());
  }
}

// Argument 0: the Paper Pro (1620 x 2160); 1: the Paper Pro Move (1192 x 2120).
BENCHMARK(BM_FrameMemcpy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inbox)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
