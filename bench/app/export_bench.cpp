// Saving a message as a PDF document (text in embedded fonts, pictures as images), beside the
// export it replaced: every screen page drawn and written as a JPEG page. Two messages: a
// 20-page article with pictures, and the demo's longest letter.
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>

#include "app/app.h"
#include "base/files.h"
#include "mailmsg/mailmsg.h"
#include "pdfout/jpeg.h"
#include "pdfout/pdfout.h"
#include "store/folder.h"
#include "testing/servers.h"
#include "ui/print.h"
#include "ui/ui.h"

namespace {

constexpr int kPages = 20;

std::string photo(int w, int h, int seed) {
  base::Image img = base::Image::New(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      img.Set(x, y, {static_cast<uint8_t>(128 + 100 * std::sin(x / 80.0 + seed)),
                     static_cast<uint8_t>(128 + 90 * std::cos(y / 60.0)), static_cast<uint8_t>(40 * seed % 255), 255});
  std::string jpeg;
  (void)pdfout::encodeJPEG(img, 85, jpeg);
  return jpeg;
}

// An application on the Paper Pro with one account, and nothing open yet.
struct withApp {
  testkit::TempDir data;
  std::unique_ptr<app::App> a;

  withApp() {
    ui::SetupRot(ui::PaperPro, 0);
    app::Config cfg;
    cfg.DataDir = data.Path();
    cfg.Accounts = {imap::Account{.Name = "Home", .Host = "imap.example.com", .User = "me@example.com"}};
    a = app::New(nullptr, cfg);
  }
};

// One message open whose article is kPages pages long.
struct fixture : withApp {
  fixture() {
    const ui::Geometry& g = ui::Geom();
    app::Msg m;
    m.UID = 1;
    m.From = "Ann";
    m.Subject = "The island newsletter";
    m.HasBody = true;
    for (int i = 0; a->doc.has_value() == false || a->doc->Pages() < kPages; i++) {
      if (i % 6 == 5) {
        std::string path = store::keep(base::Context::Background(), a->cfg.DataDir,
                                       "m|" + std::to_string(i), photo(1200, 800, i), g.W - 2 * g.A);
        m.Blocks.push_back({false, path, "A picture from the island, number " + std::to_string(i) + "."});
      } else {
        m.Blocks.push_back({false, "", "Paragraph " + std::to_string(i) +
                                           " of the newsletter: the harbour, the ferry times, the market on "
                                           "Saturday and the lantern walk from the library to the lighthouse."});
      }
      auto& msgs = a->st.Boxes[app::boxKey("me@example.com", "")].Msgs;
      msgs = {m};
      absl::MutexLock lock(&a->mu);
      a->open(0);
    }
  }
};

fixture& shared() {
  static fixture f;
  return f;
}

// The longest message of the demo, parsed as the mail check parses it, open.
struct demoLetter : withApp {
  demoLetter() {
    auto raw = base::ReadFile(PENWICK_SOURCE_DIR "/scripts/demo/mail/mira@penwick.example/INBOX/03-skarvholm.eml", 1 << 20);
    auto parsed = mailmsg::Parse(raw.value_or(""));
    app::Msg m;
    m.UID = 1;
    m.HasBody = true;
    if (parsed) {  // a letter of plain text: its blocks are all it has
      m.From = parsed->From;
      m.Subject = parsed->Subject;
      m.Blocks = parsed->Blocks;
    }
    a->st.Boxes[app::boxKey("me@example.com", "")].Msgs = {m};
    absl::MutexLock lock(&a->mu);
    a->open(0);
  }
};

double threadSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The reference: the export as it was, every screen page drawn without SAVE... and written as
// one JPEG page each.
size_t pictureExport(app::App& a) {
  ui::Doc copy = *a.doc;
  copy.Save = false;
  base::Image page;
  auto pdf = pdfout::Bytes(copy.Pages(), [&](int k) -> const base::Image& {
    page = a.r.Article(copy, k);
    return page;
  });
  return pdf ? pdf->size() : 0;
}

// Both interleaved, each timed in this thread's CPU time, so that a machine busy with other work
// shifts both alike: ratio is the export's time over the reference's.
void compare(benchmark::State& state, app::App& a) {
  absl::MutexLock lock(&a.mu);
  double ref = 0, exp = 0;
  size_t pdfBytes = 0;
  bool exportFirst = false;
  auto runRef = [&] {
    double t0 = threadSeconds();
    benchmark::DoNotOptimize(pictureExport(a));
    ref += threadSeconds() - t0;
  };
  auto runExport = [&] {
    double t0 = threadSeconds();
    auto pdf = a.exportDoc("A saved message");
    exp += threadSeconds() - t0;
    if (!pdf) state.SkipWithError(pdf.error().text.c_str());
    pdfBytes = pdf ? pdf->size() : 0;
  };
  for (auto _ : state) {
    if (exportFirst) runExport();
    runRef();
    if (!exportFirst) runExport();
    exportFirst = !exportFirst;
  }
  double n = static_cast<double>(state.iterations());
  state.counters["pages"] = a.doc->Pages();
  state.counters["reference_ms"] = ref * 1e3 / n;
  state.counters["export_ms"] = exp * 1e3 / n;
  state.counters["ratio"] = exp / ref;
  state.counters["pdf_KB"] = static_cast<double>(pdfBytes) / 1024;
}

void BM_ExportOverPictureExport(benchmark::State& state) { compare(state, *shared().a); }
BENCHMARK(BM_ExportOverPictureExport)->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_DemoLetterExportOverPictureExport(benchmark::State& state) {
  static demoLetter d;
  compare(state, *d.a);
}
BENCHMARK(BM_DemoLetterExportOverPictureExport)->Unit(benchmark::kMillisecond)->Iterations(6);

// What of the export stays on the input thread (laying the pages out for print, with the
// screen's faces) beside what runs off the lock (drawing them into the PDF).
void underAndOff(benchmark::State& state, app::App& a) {
  absl::MutexLock lock(&a.mu);
  double under = 0, off = 0;
  for (auto _ : state) {
    double t0 = threadSeconds();
    ui::PrintJob job = ui::LayOutPrint(*a.doc, "A saved message");
    double t1 = threadSeconds();
    benchmark::DoNotOptimize(pdfout::Render(ui::ScalePictures(std::move(job))));
    under += t1 - t0;
    off += threadSeconds() - t1;
  }
  double n = static_cast<double>(state.iterations());
  state.counters["under_lock_ms"] = under * 1e3 / n;
  state.counters["off_lock_ms"] = off * 1e3 / n;
}
void BM_ExportUnderAndOffTheLock(benchmark::State& state) { underAndOff(state, *shared().a); }
BENCHMARK(BM_ExportUnderAndOffTheLock)->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_DemoLetterExportUnderAndOffTheLock(benchmark::State& state) {
  static demoLetter d;
  underAndOff(state, *d.a);
}
BENCHMARK(BM_DemoLetterExportUnderAndOffTheLock)->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace
