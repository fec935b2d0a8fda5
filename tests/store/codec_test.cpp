// The picture codec: every format decodes with its colours and transparency, shrunk while it
// decodes to no less than the size asked; hostile pictures are refused or decoded small, in
// bounded memory; a done context stops a decode; large decodes taking turns all finish.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <functional>
#include <future>
#include <vector>

#include "store/codec.h"
#include "testing/pictures.h"

namespace store {
namespace {

const base::Color kRed{220, 30, 30, 255}, kGreen{30, 200, 60, 255}, kBlue{40, 60, 210, 255}, kClear{0, 0, 0, 0};

// Four quadrants: red, green / blue, transparent.
base::Image quadrants(int w, int h) {
  base::Image img = base::Image::New(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) img.Set(x, y, y < h / 2 ? (x < w / 2 ? kRed : kGreen) : (x < w / 2 ? kBlue : kClear));
  return img;
}

struct format {
  const char* name;
  std::function<std::string(const base::Image&)> encode;
  bool alpha;  // keeps transparency
  int tolerance;
};

const format kFormats[] = {
    {"png", [](const base::Image& i) { return testkit::EncodePNG(i, false); }, true, 0},
    {"png interlaced", [](const base::Image& i) { return testkit::EncodePNG(i, true); }, true, 0},
    {"gif", [](const base::Image& i) { return testkit::EncodeGIF(i, false); }, true, 0},
    {"gif interlaced", [](const base::Image& i) { return testkit::EncodeGIF(i, true); }, true, 0},
    {"webp lossy", [](const base::Image& i) { return testkit::EncodeWebP(i, false); }, true, 24},
    {"webp lossless", [](const base::Image& i) { return testkit::EncodeWebP(i, true); }, true, 0},
    {"jpeg", [](const base::Image& i) { return testkit::EncodeJPEG(i, false); }, false, 24},
    {"jpeg progressive", [](const base::Image& i) { return testkit::EncodeJPEG(i, true); }, false, 24},
};

void expectNear(const base::Color& got, const base::Color& want, int tol, const std::string& where) {
  EXPECT_NEAR(got.r, want.r, tol) << where;
  EXPECT_NEAR(got.g, want.g, tol) << where;
  EXPECT_NEAR(got.b, want.b, tol) << where;
}

void expectQuadrants(const base::Image& img, const format& f, const std::string& where) {
  const int w = img.width, h = img.height;
  expectNear(img.At(w / 4, h / 4), kRed, f.tolerance, where + " red");
  expectNear(img.At(3 * w / 4, h / 4), kGreen, f.tolerance, where + " green");
  expectNear(img.At(w / 4, 3 * h / 4), kBlue, f.tolerance, where + " blue");
  if (f.alpha) {
    EXPECT_LT(img.At(3 * w / 4, 3 * h / 4).a, 16) << where << " clear";
    EXPECT_EQ(img.At(w / 4, h / 4).a, 255) << where << " opaque";
  }
}

TEST(Codec, EveryFormatDecodesWholeAndShrunk) {
  const base::Context bg = base::Context::Background();
  for (const format& f : kFormats) {
    const std::string data = f.encode(quadrants(640, 480));
    auto whole = decodePicture(bg, data, 0, 0);
    ASSERT_TRUE(whole) << f.name;
    EXPECT_EQ(whole->width, 640) << f.name;
    EXPECT_EQ(whole->height, 480) << f.name;
    expectQuadrants(*whole, f, std::string(f.name) + " whole");
    // No smaller than asked, and less than twice as large: a whole factor, taken while decoding.
    auto small = decodePicture(bg, data, 100, 75);
    ASSERT_TRUE(small) << f.name;
    EXPECT_GE(small->width, 100) << f.name;
    EXPECT_LT(small->width, 200) << f.name;
    EXPECT_GE(small->height, 75) << f.name;
    EXPECT_LT(small->height, 150) << f.name;
    expectQuadrants(*small, f, std::string(f.name) + " shrunk");
  }
}

// An interlaced PNG too large to hold whole is read from its first pass: an eighth each way.
TEST(Codec, LargeInterlacedPNGReadsItsFirstPass) {
  const std::string data = testkit::EncodePNG(quadrants(3200, 2800), true);
  auto img = decodePicture(base::Context::Background(), data, 200, 175);
  ASSERT_TRUE(img);
  EXPECT_GE(img->width, 200);
  EXPECT_LT(img->width, 400);
  expectQuadrants(*img, kFormats[1], "first pass");
}

TEST(Codec, DoneContextStopsEveryFormat) {
  const base::Context cancelled = base::Context::Background().WithCancel();
  cancelled.Cancel();
  const base::Context late = base::Context::Background().WithTimeout(std::chrono::seconds(-1));
  for (const format& f : kFormats) {
    const std::string data = f.encode(quadrants(640, 480));
    EXPECT_FALSE(decodePicture(cancelled, data, 100, 75)) << f.name << " cancelled";
    EXPECT_FALSE(decodePicture(late, data, 100, 75)) << f.name << " past its time";
  }
}

// Large pictures decode one at a time; those waiting their turn all come through.
TEST(Codec, LargeDecodesTakeTurns) {
  const std::string data = testkit::ZeroPNG(2000, 1500);
  std::vector<std::future<bool>> runs;
  for (int i = 0; i < 4; i++) {
    runs.push_back(std::async(std::launch::async, [&] {
      auto img = decodePicture(base::Context::Background(), data, 500, 375);
      return img && img->width == 500 && img->At(10, 10) == base::Color{0, 0, 0, 255};
    }));
  }
  for (auto& r : runs) EXPECT_TRUE(r.get());
}

// The fixtures below are real pictures: decoded at a sensible size they show what they hold.
TEST(Codec, HostileFixturesAreSoundPictures) {
  const base::Context bg = base::Context::Background();
  auto grey = decodePicture(bg, testkit::EmptyScansJPEG(512, 256, 20), 0, 0);
  ASSERT_TRUE(grey);
  EXPECT_EQ(grey->width, 512);
  expectNear(grey->At(300, 100), {128, 128, 128, 255}, 2, "empty scans");
  auto red = decodePicture(bg, testkit::SolidGIF(300, 200, 300, 200), 0, 0);
  ASSERT_TRUE(red);
  EXPECT_EQ(red->At(299, 199), (base::Color{255, 0, 0, 255}));
  auto black = decodePicture(bg, testkit::ZeroPNG(300, 200), 0, 0);
  ASSERT_TRUE(black);
  EXPECT_EQ(black->At(150, 100), (base::Color{0, 0, 0, 255}));
}

struct hostile {
  const char* name;
  std::function<std::string()> make;
  bool decodes;  // to a small picture; otherwise refused
};

int64_t peakKB() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

// Each case runs in its own process, so the growth of the peak is this picture's.
class Hostile : public ::testing::TestWithParam<hostile> {};

TEST_P(Hostile, RefusedOrDecodedSmallInBoundedMemory) {
  const std::string data = GetParam().make();
  ASSERT_FALSE(data.empty());
  const int64_t before = peakKB();
  auto img = decodePicture(base::Context::Background(), data, 1360, 1360);
  EXPECT_LT(peakKB() - before, 64 << 10) << "KB more at the peak";
  EXPECT_EQ(img.has_value(), GetParam().decodes);
  if (img) {
    EXPECT_LT(img->width, 2 * 1360);
    EXPECT_LT(img->height, 2 * 1360);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, Hostile,
    ::testing::Values(
        // 48 KB of compressed zeros, 50 megapixels of grey.
        hostile{"ZeroPNG", [] { return testkit::ZeroPNG(7071, 7071); }, true},
        // Its coefficients alone would take 100 MB, and each scan a pass over them.
        hostile{"EmptyScansHugeJPEG", [] { return testkit::EmptyScansJPEG(7000, 7000, 2000); }, false},
        // Small enough to hold, but thousands of scans.
        hostile{"EmptyScansJPEG", [] { return testkit::EmptyScansJPEG(2048, 2048, 3000); }, false},
        // A frame of four billion pixels on a screen of 40,000.
        hostile{"FrameBeyondScreenGIF", [] { return testkit::SolidGIF(200, 200, 65535, 65535); }, false}),
    [](const ::testing::TestParamInfo<hostile>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace store
