// The presenter against the display server's side of the protocol: which updates it asks for and
// what lands in the frame buffer.
#include "cmd/tolvane/present.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <random>
#include <sstream>

#include "absl/synchronization/mutex.h"
#include "cmd/tolvane/timing.h"
#include "qtfb/server.h"

namespace tolvane {
namespace {

using namespace std::chrono_literals;

std::string unique(const std::string& stem) {
  static std::mt19937 rng(std::random_device{}());
  return "/tmp/penwick_" + stem + "_" + std::to_string(getpid()) + "_" + std::to_string(rng());
}

class PresentTest : public ::testing::Test {
 protected:
  void start(ui::Device d, int rotation) {
    ui::SetupRot(d, rotation);
    qtfb::ServerOptions opt;
    opt.path = unique("present") + ".sock";
    auto s = qtfb::Server::Start(opt);
    ASSERT_TRUE(s);
    server = std::move(*s);
    static std::mt19937 rng(std::random_device{}());
    auto c = qtfb::Client::Connect(1000 + rng() % 100000000, d == ui::PaperProMove ? 6 : 3,
                                   opt.path);
    ASSERT_TRUE(c) << c.error().text;
    client = std::move(*c);
    ASSERT_TRUE(server->WaitConnected(5s));
    display = std::make_unique<fbDisplay>(client.get());
    display->reset();
  }
  void TearDown() override {
    timingLog().close();
    ui::SetupRot(ui::PaperPro, 0);
  }

  // sent returns the requests that the presenter made since the last call; a deep refresh sent
  // as a marker shows that everything before it has arrived.
  std::vector<qtfb::Decoded> sent() {
    (void)client->RequestFullRefresh();
    size_t want = seen + 1;
    for (;;) {
      EXPECT_TRUE(server->WaitRequests(want, 10s));
      auto all = server->Requests();
      if (all.size() < want) return {};
      if (all.back().kind == qtfb::kFullRefresh) {
        std::vector<qtfb::Decoded> out(all.begin() + static_cast<long>(seen), all.end() - 1);
        seen = all.size();
        return out;
      }
      want = all.size() + 1;
    }
  }

  static base::Image white() {
    const auto& g = ui::Geom();
    return base::Image::Filled(g.W, g.H, ui::White);
  }
  static void changeRows(base::Image& img, std::initializer_list<std::pair<int, int>> ranges) {
    for (auto [a, b] : ranges) ui::fill(img, 0, a, 5, b, ui::Black);
  }
  uint16_t framePixel(int x, int y) {
    auto f = server->Frame();
    size_t o = (static_cast<size_t>(y) * ui::Geom().NW + x) * 2;
    return static_cast<uint16_t>(f[o] | f[o + 1] << 8);
  }

  std::unique_ptr<qtfb::Server> server;
  std::unique_ptr<qtfb::Client> client;
  std::unique_ptr<fbDisplay> display;
  size_t seen = 0;
};

bool isFull(const qtfb::Decoded& d) { return d.kind == qtfb::kUpdate && !d.partial; }

testing::AssertionResult partial(const qtfb::Decoded& d, int x, int y, int w, int h) {
  if (d.kind == qtfb::kUpdate && d.partial && d.x == x && d.y == y && d.w == w && d.h == h)
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << "got kind " << int(d.kind) << " partial " << d.partial
                                     << " (" << d.x << "," << d.y << "," << d.w << "," << d.h
                                     << ")";
}

TEST_F(PresentTest, SameImageTwiceSendsOneFullUpdateThenNothing) {
  start(ui::PaperPro, 0);
  EXPECT_FALSE(display->pan);
  base::Image img = white();
  display->Present(img);
  auto first = sent();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_TRUE(isFull(first[0]));
  EXPECT_EQ(framePixel(100, 100), 0xFFFF);
  display->Present(img);
  EXPECT_TRUE(sent().empty());
}

TEST_F(PresentTest, ChangedRowsAreBandedOnThePaperPro) {
  start(ui::PaperPro, 0);
  base::Image base = white();
  display->Present(base);
  sent();
  struct Case {
    std::vector<std::pair<int, int>> rows;
    std::vector<std::array<int, 2>> bands;  // start, height; empty for a full update
  } cases[] = {
      {{{10, 11}, {20, 21}}, {{10, 11}}},
      {{{10, 11}, {26, 27}}, {{10, 17}}},
      {{{10, 11}, {27, 28}}, {{10, 1}, {27, 1}}},
      {{{10, 11}, {30, 31}}, {{10, 1}, {30, 1}}},
      {{{0, 1188}}, {{0, 1188}}},
      {{{0, 1189}}, {}},
  };
  bool dark = false;
  for (const auto& c : cases) {
    // Alternate the colour so that every case changes its rows against the previous frame.
    dark = !dark;
    base::Image img = white();
    for (auto [a, b] : c.rows) ui::fill(img, 0, a, 5, b, dark ? ui::Black : ui::Grey);
    display->Present(img);
    auto got = sent();
    if (c.bands.empty()) {
      ASSERT_EQ(got.size(), 1u);
      EXPECT_TRUE(isFull(got[0]));
    } else {
      ASSERT_EQ(got.size(), c.bands.size()) << "first row " << c.rows[0].first;
      for (size_t i = 0; i < got.size(); i++)
        EXPECT_TRUE(partial(got[i], 0, c.bands[i][0], 1620, c.bands[i][1]));
    }
    EXPECT_EQ(framePixel(2, c.rows[0].first), dark ? 0 : (10 << 11 | 20 << 5 | 10));
    // Back to white for the next case.
    display->Present(white());
    sent();
  }
}

TEST_F(PresentTest, TheMoveResamplesABandIntoItsPanelRows) {
  start(ui::PaperProMove, 0);
  ASSERT_TRUE(display->pan);
  display->Present(white());
  ASSERT_EQ(sent().size(), 1u);
  base::Image img = white();
  ui::fill(img, 0, 100, 1192, 110, ui::Black);
  display->Present(img);
  auto got = sent();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(partial(got[0], 0, 79, 954, 10));
  EXPECT_EQ(framePixel(500, 84), 0);        // inside the band
  EXPECT_EQ(framePixel(500, 70), 0xFFFF);  // outside it
}

TEST_F(PresentTest, TurnedPaperProCopiesAndTurnsWithoutResampling) {
  start(ui::PaperPro, 1);
  ASSERT_TRUE(display->pan);
  EXPECT_EQ(display->pan->xs[5].w[0], 256);
  display->Present(white());
  ASSERT_EQ(sent().size(), 1u);
  base::Image img = white();
  img.Set(7, 100, ui::Black);
  display->Present(img);
  auto got = sent();
  ASSERT_EQ(got.size(), 1u);
  // Buffer rows 100..101 of the turned panel are upright columns NW - 101 .. NW - 100.
  EXPECT_TRUE(partial(got[0], 1620 - 101, 0, 1, 2160));
  EXPECT_EQ(framePixel(1620 - 1 - 100, 7), 0);
  EXPECT_EQ(framePixel(1620 - 1 - 100, 8), 0xFFFF);
}

TEST_F(PresentTest, PresentRectSendsOnlyTheChangedPartOfTheRectangle) {
  start(ui::PaperPro, 0);
  std::string log = unique("timing") + ".log";
  ASSERT_TRUE(timingLog().open(log, "header\n"));
  base::Image img = white();
  display->Present(img);
  sent();
  display->PresentRect(img, {100, 100, 140, 140});
  EXPECT_TRUE(sent().empty());

  ui::fill(img, 110, 120, 120, 125, ui::Black);
  ui::fill(img, 0, 500, 10, 501, ui::Black);  // outside the rectangle: not shown
  display->PresentRect(img, {100, 100, 140, 140});
  auto got = sent();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(partial(got[0], 110, 120, 10, 5));
  EXPECT_EQ(framePixel(115, 122), 0);
  EXPECT_EQ(framePixel(5, 500), 0xFFFF);
  timingLog().close();
  std::ifstream in(log);
  std::stringstream all;
  all << in.rdbuf();
  std::string text = all.str();
  unlink(log.c_str());
  EXPECT_TRUE(text.starts_with("header\n"));
  EXPECT_NE(text.find(" small update 10x5 took "), std::string::npos) << text;
  EXPECT_EQ(text.find("small update 40x40"), std::string::npos) << text;

  // Changes with unchanged rows and columns between them: one update over all, all in the
  // frame.
  ui::fill(img, 110, 120, 120, 125, ui::White);
  ui::fill(img, 105, 110, 108, 111, ui::Black);
  ui::fill(img, 130, 130, 135, 132, ui::Black);
  display->PresentRect(img, {100, 100, 140, 140});
  got = sent();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(partial(got[0], 105, 110, 30, 22));
  EXPECT_EQ(framePixel(106, 110), 0);
  EXPECT_EQ(framePixel(115, 122), 0xFFFF);
  EXPECT_EQ(framePixel(131, 131), 0);
}

TEST_F(PresentTest, PresentRectOnTheMoveUpdatesTheCoveringPanelRectangle) {
  start(ui::PaperProMove, 0);
  base::Image img = white();
  display->Present(img);
  sent();
  ui::fill(img, 200, 300, 240, 340, ui::Black);
  display->PresentRect(img, {200, 300, 240, 340});
  auto got = sent();
  ASSERT_EQ(got.size(), 1u);
  ui::Rect want = display->pan->Rect({200, 300, 240, 340});
  EXPECT_TRUE(partial(got[0], want.X0, want.Y0, want.X1 - want.X0, want.Y1 - want.Y0));
  EXPECT_EQ(framePixel(176, 255), 0);

  // A small change in a wide rectangle: only the panel pixels that cover it.
  ui::fill(img, 600, 310, 604, 314, ui::Black);
  display->PresentRect(img, {0, 300, ui::Geom().W, 340});
  got = sent();
  ASSERT_EQ(got.size(), 1u);
  want = display->pan->Rect({600, 310, 604, 314});
  EXPECT_TRUE(partial(got[0], want.X0, want.Y0, want.X1 - want.X0, want.Y1 - want.Y0));
  EXPECT_EQ(framePixel(481, 249), 0);
}

// At exit the display is closed while a background task may be presenting. Closing under the
// application lock lets the frame in progress finish and makes every later one draw nothing;
// unmapping without it crashes the task in the middle of a frame.
TEST_F(PresentTest, ClosingUnderTheAppLockWhileATaskPresents) {
  start(ui::PaperPro, 0);
  const auto& g = ui::Geom();
  absl::Mutex appLock;
  std::atomic<int> presented{0};
  std::atomic<bool> closed{false};
  std::thread task([&] {
    const base::Image frames[2] = {white(), base::Image::Filled(g.W, g.H, ui::Black)};
    int after = 0;  // frames presented once the display was closed
    for (int i = 0; i < 1000 && after < 5; i++) {
      bool wasClosed = closed;
      absl::MutexLock lock(&appLock);
      display->Present(frames[i % 2]);
      presented++;
      if (wasClosed) after++;
    }
  });
  while (presented < 3) std::this_thread::yield();
  closeDisplay(appLock, *client);
  closed = true;
  task.join();
  EXPECT_TRUE(client->Shm.empty());
  EXPECT_GE(presented, 3);
}

}  // namespace
}  // namespace tolvane
