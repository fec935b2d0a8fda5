// Saving a message as a PDF: ten full-screen Paper Pro pages through the writer, beside the
// same ten pictures encoded as JPEG alone with libjpeg-turbo, the part no writer can avoid.
#include <benchmark/benchmark.h>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "pdfout/pdfout.h"

namespace {

constexpr int pageW = 1620, pageH = 2160, pages = 10;

// A page as the article view draws it: black text on white in lines of words with grey
// anti-aliased edges, and a photo-like picture of smooth colour with grain.
base::Image page(unsigned seed) {
  base::Image img = base::Image::Filled(pageW, pageH, {255, 255, 255, 255});
  std::srand(seed);
  auto rnd = [](int n) { return std::rand() % n; };
  // The photo: the upper middle of the page.
  const int px0 = 120, py0 = 260, px1 = 1500, py1 = 1100;
  for (int y = py0; y < py1; y++) {
    for (int x = px0; x < px1; x++) {
      const double u = (x - px0) / 300.0, v = (y - py0) / 260.0;
      auto c = [&](double a) { return static_cast<uint8_t>(std::clamp(a + rnd(17) - 8, 0.0, 255.0)); };
      img.Set(x, y, {c(120 + 90 * std::sin(u + seed)), c(110 + 80 * std::cos(v * 1.3)),
                     c(100 + 70 * std::sin(u * 0.7 + v)), 255});
    }
  }
  // Text: lines 54 px apart of word-sized blocks of glyph strokes.
  for (int base = 1180; base + 40 < pageH - 100; base += 54) {
    for (int x = 100; x < pageW - 160;) {
      const int word = 40 + rnd(160);
      for (int gx = x; gx < x + word; gx += 14 + rnd(6)) {
        const int h = 22 + rnd(2) * 10, w = 3 + rnd(3);
        for (int y = base - h; y < base; y++) {
          for (int dx = 0; dx < w + 2; dx++) {
            const bool edge = dx == 0 || dx == w + 1;
            const uint8_t g = edge ? 150 : 0;
            img.Set(gx + dx, y, {g, g, g, 255});
          }
        }
        for (int dx = 0; dx < 10; dx++) img.Set(gx + dx, base - h / 2, {0, 0, 0, 255});
      }
      x += word + 24;
    }
  }
  return img;
}

const std::vector<base::Image>& pictures() {
  static const std::vector<base::Image> all = [] {
    std::vector<base::Image> v;
    for (int k = 0; k < pages; k++) v.push_back(page(1 + k));
    return v;
  }();
  return all;
}

// The reference: libjpeg-turbo's own in-memory encoder with the writer's settings, into a
// buffer allocated once and large enough, fed many rows per call: encoding at its cheapest.
size_t encodeAlone(const base::Image& img) {
  static std::vector<unsigned char> buf(8 << 20);
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = buf.data();
  unsigned long size = buf.size();
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = img.width;
  cinfo.image_height = img.height;
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_RGBA;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 82, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPROW> rows(img.height);
  for (int y = 0; y < img.height; y++) rows[y] = const_cast<JSAMPROW>(img.Row(y));
  while (cinfo.next_scanline < cinfo.image_height) {
    jpeg_write_scanlines(&cinfo, rows.data() + cinfo.next_scanline,
                         cinfo.image_height - cinfo.next_scanline);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  if (out != buf.data()) std::free(out);  // only if the buffer had to grow
  return size;
}

void BM_EncodeTenPagesAlone(benchmark::State& state) {
  const auto& imgs = pictures();
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const auto& img : imgs) bytes += encodeAlone(img);
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["jpeg_KB"] = static_cast<double>(bytes) / 1024;
}
BENCHMARK(BM_EncodeTenPagesAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The whole writer, into memory as the message export keeps it.
void BM_WriteTenPages(benchmark::State& state) {
  const auto& imgs = pictures();
  std::string file;
  for (auto _ : state) {
    auto st = pdfout::Write(
        [&](std::string_view b) {
          file.assign(b);
          return base::Status{};
        },
        imgs);
    if (!st) state.SkipWithError(st.error().text.c_str());
    benchmark::DoNotOptimize(file.data());
  }
  state.counters["pdf_KB"] = static_cast<double>(file.size()) / 1024;
}
BENCHMARK(BM_WriteTenPages)->Unit(benchmark::kMillisecond)->MinTime(2.0);

double threadSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Both runs interleaved, each timed in this thread's CPU time, so a machine loaded by other
// work shifts both alike: overhead_pct is what the writer adds on top of the encoding.
void BM_WriterOverEncoding(benchmark::State& state) {
  const auto& imgs = pictures();
  std::string file;
  double encode = 0, write = 0;
  bool writeFirst = false;  // alternate the order, so neither gains from what the other cached
  auto runEncode = [&] {
    double t0 = threadSeconds();
    for (const auto& img : imgs) benchmark::DoNotOptimize(encodeAlone(img));
    encode += threadSeconds() - t0;
  };
  auto runWrite = [&] {
    double t0 = threadSeconds();
    auto st = pdfout::Write(
        [&](std::string_view b) {
          file.assign(b);
          return base::Status{};
        },
        imgs);
    write += threadSeconds() - t0;
    if (!st) state.SkipWithError(st.error().text.c_str());
  };
  for (auto _ : state) {
    if (writeFirst) runWrite();
    runEncode();
    if (!writeFirst) runWrite();
    writeFirst = !writeFirst;
  }
  state.counters["encode_ms"] = encode * 1e3 / static_cast<double>(state.iterations());
  state.counters["write_ms"] = write * 1e3 / static_cast<double>(state.iterations());
  state.counters["overhead_pct"] = (write - encode) / encode * 100;
}
BENCHMARK(BM_WriterOverEncoding)->Unit(benchmark::kMillisecond)->MinTime(4.0);

}  // namespace
