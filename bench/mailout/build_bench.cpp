// Building a handwritten reply: the PNG of a full writing area of strokes, encoded with libpng at
// its best compression (the part no reply can avoid), beside the same PNG encoded and then built
// into the whole message (text part, base64 lines, headers).
#include <benchmark/benchmark.h>
#include <png.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "absl/time/clock.h"
#include "mailout/mailout.h"
#include "ui/ui.h"

namespace {

struct Grey {
  int w, h;
  std::vector<uint8_t> px;
};

// Handwriting as a pen leaves it: lines of words 110 px apart, each word a wavy stroke about
// 4 px wide with grey edges, over the whole writing area of an upright Paper Pro.
Grey strokes() {
  const ui::Rect area = ui::Compute(ui::PaperPro, 0).Writing;
  Grey g{area.X1 - area.X0, area.Y1 - area.Y0, {}};
  g.px.assign(static_cast<size_t>(g.w) * g.h, 255);
  std::mt19937 rnd(7);
  auto dot = [&](double cx, double cy) {
    for (int y = static_cast<int>(cy) - 3; y <= static_cast<int>(cy) + 3; ++y) {
      for (int x = static_cast<int>(cx) - 3; x <= static_cast<int>(cx) + 3; ++x) {
        if (x < 0 || y < 0 || x >= g.w || y >= g.h) continue;
        const double d = std::hypot(x - cx, y - cy);
        const int v = d <= 2.0 ? 0 : d < 3.0 ? static_cast<int>((d - 2.0) * 255) : 255;
        uint8_t& p = g.px[static_cast<size_t>(y) * g.w + x];
        p = static_cast<uint8_t>(std::min<int>(p, v));
      }
    }
  };
  for (int line = 80; line + 60 < g.h; line += 110) {
    for (int x = 40; x < g.w - 200;) {
      const int len = 60 + static_cast<int>(rnd() % 220);
      const double f = 0.05 + (rnd() % 100) / 1000.0, amp = 12 + rnd() % 18;
      for (double t = 0; t < len; t += 0.7) {
        dot(x + t + 6 * std::sin(t * f * 3), line + amp * std::sin(t * f) + 8 * std::cos(t * 0.3));
      }
      x += len + 30 + static_cast<int>(rnd() % 30);
    }
  }
  return g;
}

void appendPNG(png_structp p, png_bytep data, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), n);
}

// 8-bit greyscale PNG at zlib's best compression.
std::string encode(const Grey& g) {
  std::string out;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_write_struct(&p, &info);
    return "";
  }
  png_set_write_fn(p, &out, appendPNG, nullptr);
  png_set_compression_level(p, 9);
  png_set_IHDR(p, info, g.w, g.h, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(p, info);
  for (int y = 0; y < g.h; ++y) {
    png_write_row(p, const_cast<png_bytep>(g.px.data() + static_cast<size_t>(y) * g.w));
  }
  png_write_end(p, info);
  png_destroy_write_struct(&p, &info);
  return out;
}

mailout::Message reply(std::string png) {
  return mailout::Message{.From = "me@example.org",
                          .To = "ann@example.net",
                          .Subject = "Re: Lunch on Friday?",
                          .Body = "",
                          .InReplyTo = "<lunch-2@example.net>",
                          .References = "<lunch-1@example.net>",
                          .PNG = std::move(png)};
}

void EncodePNG(benchmark::State& state) {
  const Grey g = strokes();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string png = encode(g);
    bytes = png.size();
    benchmark::DoNotOptimize(png);
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
}

void EncodeAndBuildReply(benchmark::State& state) {
  const Grey g = strokes();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string msg = mailout::Build(reply(encode(g)), absl::Now(), absl::UTCTimeZone());
    bytes = msg.size();
    benchmark::DoNotOptimize(msg);
  }
  state.counters["message_bytes"] = static_cast<double>(bytes);
}

// The message alone, from a PNG made once: what building adds to the encoding.
void BuildReplyFromPNG(benchmark::State& state) {
  const mailout::Message m = reply(encode(strokes()));
  for (auto _ : state) {
    std::string msg = mailout::Build(m, absl::Now(), absl::UTCTimeZone());
    benchmark::DoNotOptimize(msg);
  }
}

BENCHMARK(EncodePNG)->Unit(benchmark::kMillisecond);
BENCHMARK(EncodeAndBuildReply)->Unit(benchmark::kMillisecond);
BENCHMARK(BuildReplyFromPNG)->Unit(benchmark::kMillisecond);

}  // namespace
