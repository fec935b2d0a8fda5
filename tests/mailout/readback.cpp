/*
 * Lets tests read a built message the way a mail program would. ReadBack writes the raw bytes to a
 * temporary file, runs readback.py on it through popen and parses the script's output as JSON.
 * HeaderOf and HeaderNames walk that result's "headers" array of [name, value] pairs. StrokesPNG
 * draws strokes into a grey pixel buffer and encodes it with libpng's simplified API, and
 * DecodedSize decodes one to get its size.
 */
#include "mailout/readback.h"

#include <png.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "absl/strings/escaping.h"
#include "testing/servers.h"

namespace mailouttest {

nlohmann::json ReadBack(const std::string& raw) {
  testkit::TempDir dir;
  const std::string path = dir.File("m.eml");
  std::ofstream(path, std::ios::binary) << raw;
  const std::string cmd =
      "/usr/bin/python3 " PENWICK_SOURCE_DIR "/tests/mailout/readback.py '" + path + "'";
  // pclose runs when p leaves scope and waits for the script to end.
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  if (!p) return nullptr;
  std::string out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p.get())) > 0;) out.append(buf, n);
  // With exceptions off, output that is not JSON gives a discarded value instead of throwing.
  return nlohmann::json::parse(out, nullptr, false);
}

std::string HeaderOf(const nlohmann::json& r, const std::string& name) {
  for (const auto& h : r["headers"]) {
    if (h[0].get<std::string>() == name) return h[1].get<std::string>();
  }
  return "(none)";
}

std::vector<std::string> HeaderNames(const nlohmann::json& r) {
  std::vector<std::string> out;
  for (const auto& h : r["headers"]) out.push_back(h[0].get<std::string>());
  return out;
}

std::string StrokesPNG(int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h, 255);
  for (int s = 0; s < 5; ++s) {
    for (int x = 0; x < w; ++x) {
      // Stroke s runs near row h*(s+1)/6, wobbling from -8 to +8, and is three pixels thick; rows
      // outside the image are skipped.
      int y = h * (s + 1) / 6 + (x * (s + 3)) % 17 - 8;
      for (int t = 0; t < 3; ++t) {
        if (y + t >= 0 && y + t < h) px[static_cast<size_t>(y + t) * w + x] = 0;
      }
    }
  }
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = w;
  img.height = h;
  img.format = PNG_FORMAT_GRAY;
  png_alloc_size_t size = 0;
  // With a null buffer the first call only reports the size needed; the second writes into a
  // string of that size, and resize trims it to the bytes written.
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, px.data(), 0, nullptr)) return "";
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, px.data(), 0, nullptr)) return "";
  out.resize(size);
  return out;
}

std::pair<int, int> DecodedSize(const std::string& png) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, png.data(), png.size())) return {-1, -1};
  img.format = PNG_FORMAT_GRAY;
  // The buffer is sized for a full decode in the chosen format, so a truncated image fails in
  // png_image_finish_read.
  std::vector<uint8_t> px(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) return {-1, -1};
  return {static_cast<int>(img.width), static_cast<int>(img.height)};
}

}  // namespace mailouttest
