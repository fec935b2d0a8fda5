// The two drawings of replying that follow the user's hand: a key press on the typed-reply
// screen (key found, text band drawn, band presented; likewise on a new message's recipient
// screen) and one pen position on the handwriting
// screen (segment drawn, its rectangle presented when the pen's presentation rate allows), each
// beside a full-frame copy of the screen image, what presenting a whole screen costs at least.
#include <benchmark/benchmark.h>

#include <cstring>

#include "app/app.h"
#include "app/recipients.h"
#include "testing/servers.h"
#include "ui/reply.h"
#include "ui/ui.h"

namespace {

// A display that copies what is presented into a frame of its own, as the real presenter copies
// into the display server's shared memory.
class copyDisplay : public app::Display, public app::rectDisplay, public app::fastDisplay {
 public:
  void DeepRefresh() override {}
  void Present(const base::Image& img) override {
    frame.resize(img.pix.size());
    std::memcpy(frame.data(), img.pix.data(), img.pix.size());
    presents++;
  }
  void PresentRect(const base::Image& img, const ui::Rect& r) override {
    frame.resize(img.pix.size());
    const size_t row = static_cast<size_t>(r.X1 - r.X0) * 4;
    for (int y = r.Y0; y < r.Y1; y++) {
      const size_t at = static_cast<size_t>(y) * img.stride + static_cast<size_t>(r.X0) * 4;
      std::memcpy(frame.data() + at, img.pix.data() + at, row);
    }
    presents++;
  }
  void Fast(bool) override {}
  std::vector<uint8_t> frame;
  int64_t presents = 0;
};

// An application with one open letter, on the reply screen of the given menu row.
struct replying {
  testkit::TempDir dir;
  copyDisplay d;
  std::unique_ptr<app::App> a;
  explicit replying(int row, ui::Device dev = ui::PaperPro) {
    ui::SetupRot(dev, 0);
    app::Config cfg;
    cfg.DataDir = dir.Path();
    // A provider whose SMTP server is known, so the message offers REPLY.
    cfg.Accounts = {imap::Account{.Name = "Home", .Host = "imap.gmail.com", .User = "me@gmail.com"}};
    cfg.Deliver = [](const base::Context&, const imap::Account&, const mailout::Outgoing&, bool*) {
      return base::Result<app::Sent>(app::Sent{});
    };
    a = app::New(&d, cfg);
    app::Msg m;
    m.From = "Ann";
    m.Addr = "ann@example.org";
    m.Subject = "Lunch";
    m.MsgID = "<m1@example.org>";
    m.HasBody = true;
    m.Blocks = {{.Text = "Lunch at one?"}};
    app::box& b = a->st.Boxes[app::boxKey("me@gmail.com", "")];
    b.Validity = 3;
    b.Msgs = {m};
    {
      absl::MutexLock l(&a->mu);
      a->open(0);
    }
    tap(ui::Geom().REPLY);
    if (a->menuLay.Rows.size() > static_cast<size_t>(row)) tap(a->menuLay.Rows[row]);
  }
  bool on(app::Mode m) {
    absl::MutexLock l(&a->mu);
    return a->mode() == m;
  }
  void tap(const ui::Rect& r) { a->Tap(base::Context::Background(), (r.X0 + r.X1) / 2, (r.Y0 + r.Y1) / 2); }
};

// Argument 0: the Paper Pro (1620 x 2160); 1: the Paper Pro Move (1192 x 2120).
ui::Device device(const benchmark::State& state) {
  return state.range(0) ? ui::PaperProMove : ui::PaperPro;
}

void BM_FullFrameCopy(benchmark::State& state) {
  ui::SetupRot(device(state), 0);
  const size_t n = static_cast<size_t>(ui::Geom().W) * ui::Geom().H * 4;
  std::vector<uint8_t> from(n, 0x55), to(n);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), n);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n));
  ui::SetupRot(ui::PaperPro, 0);
}
BENCHMARK(BM_FullFrameCopy)->Arg(0)->Arg(1);

ui::Rect keyLabelled(const app::App& a, std::string_view label) {
  for (const ui::Key& k : a.rp.kbLay.Keys)
    if (k.Label == label) return k;
  return {};
}

void BM_TypedReplyKey(benchmark::State& state) {
  replying r(1, device(state));
  if (!r.on(app::Mode::Type)) return state.SkipWithError("not typing");
  r.tap(keyLabelled(*r.a, "X"));  // the first letter of a reply is a capital
  ui::Rect x = keyLabelled(*r.a, "x");
  if (x.Empty()) state.SkipWithError("no x key");
  const int64_t before = r.d.presents;
  int typed = 0;
  for (auto _ : state) {
    r.tap(x);
    if (++typed == 200) {
      // A long reply: start again, so every press draws a band of ordinary length.
      state.PauseTiming();
      r.a->rp.text = "X";
      typed = 0;
      state.ResumeTiming();
    }
  }
  state.counters["presents/key"] = benchmark::Counter(static_cast<double>(r.d.presents - before) /
                                                      static_cast<double>(state.iterations()));
  ui::SetupRot(ui::PaperPro, 0);
}
BENCHMARK(BM_TypedReplyKey)->Arg(0)->Arg(1);

// A key press on the recipient screen of a new message: the typed address grows by a letter and
// the suggestions from a cache of 200 messages are found again and drawn.
void BM_RecipientKey(benchmark::State& state) {
  replying r(1, device(state));
  {
    absl::MutexLock l(&r.a->mu);
    std::vector<app::Msg>& msgs = r.a->st.Boxes[app::boxKey("me@gmail.com", "")].Msgs;
    for (int i = 0; i < 200; i++) {
      app::Msg m = msgs.front();
      m.UID = static_cast<uint32_t>(i + 1);
      m.From = "Sender " + std::to_string(i % 60);
      m.Addr = "sender" + std::to_string(i % 60) + "@example.org";
      msgs.push_back(m);
    }
    r.a->back();
    r.a->startWrite();
  }
  if (!r.on(app::Mode::To)) return state.SkipWithError("no recipient screen");
  ui::Rect x;
  {
    absl::MutexLock l(&r.a->mu);
    for (const ui::Key& k : app::ShownRecipients(*r.a).Layout.Keys)
      if (k.Label == "x") x = k;
  }
  if (x.Empty()) return state.SkipWithError("no x key");
  const int64_t before = r.d.presents;
  int typed = 0;
  for (auto _ : state) {
    r.tap(x);
    if (++typed == 60) {
      // Well inside an address's length: start again.
      state.PauseTiming();
      {
        absl::MutexLock l(&r.a->mu);
        r.a->startWrite();
      }
      typed = 0;
      state.ResumeTiming();
    }
  }
  state.counters["presents/key"] = benchmark::Counter(static_cast<double>(r.d.presents - before) /
                                                      static_cast<double>(state.iterations()));
  ui::SetupRot(ui::PaperPro, 0);
}
BENCHMARK(BM_RecipientKey)->Arg(0)->Arg(1);

// The worst key press: a letter that no longer fits on the last line of a full band, so its word
// moves to a new line and every line of the band moves up; DEL moves them back. The text is
// nearly as long as a reply may be, in sentences that differ as a real reply's do.
void BM_TypedReplyScroll(benchmark::State& state) {
  replying r(1, device(state));
  if (!r.on(app::Mode::Type)) return state.SkipWithError("not typing");
  std::string text;
  for (int i = 0; text.size() < 3700; ++i)
    text += "Sentence " + std::to_string(i) + " of the reply, about the hoses and the seed trays. ";
  text += "Last";
  r.tap(keyLabelled(*r.a, "X"));  // now in lower case, as in the middle of a sentence
  r.a->rp.text = text;
  const ui::Rect x = keyLabelled(*r.a, "x"), del = keyLabelled(*r.a, "DEL");
  if (x.Empty() || del.Empty()) return state.SkipWithError("no x or DEL key");
  // Lengthen the last word until one more letter sends it to a new line.
  auto lines = [&](const std::string& t) {
    const ui::Geometry& g = ui::Geom();
    return ui::wrapAll(*r.a->r.body, r.a->r.clean(t) + "\u2502", g.W - 2 * g.M).size();
  };
  while (lines(r.a->rp.text + "x") == lines(r.a->rp.text) && r.a->rp.text.size() < 3990)
    r.a->rp.text += "x";
  if (lines(r.a->rp.text + "x") == lines(r.a->rp.text)) return state.SkipWithError("no wrap point");
  r.tap(x);  // drawn whole once, as when the screen opens
  r.tap(del);
  const int64_t before = r.d.presents;
  bool grow = true;
  for (auto _ : state) {
    r.tap(grow ? x : del);
    grow = !grow;
  }
  state.counters["presents/key"] = benchmark::Counter(static_cast<double>(r.d.presents - before) /
                                                      static_cast<double>(state.iterations()));
  ui::SetupRot(ui::PaperPro, 0);
}
BENCHMARK(BM_TypedReplyScroll)->Arg(0)->Arg(1);

// With presented = 1 every position is presented, as when the hand moves slower than the
// presentation rate; with 0 the rate decides, as when the pen is sampled fast.
void BM_PenMove(benchmark::State& state) {
  const bool everyMove = state.range(0) == 1;
  replying r(2);
  if (!r.on(app::Mode::Draw)) return state.SkipWithError("not handwriting");
  const ui::Rect area = ui::Geom().Writing;
  const base::Context ctx = base::Context::Background();
  int x = area.X0 + 100, y = area.Y0 + 100, moves = 0;
  r.a->Pen(ctx, ui::PenPhase::Down, x, y);
  const int64_t before = r.d.presents;
  for (auto _ : state) {
    // Small steps along a line, as a hand writes; a new line near the right edge.
    x += 3;
    y += (moves & 1) ? 2 : -2;
    if (everyMove) r.a->rp.shown = {};
    r.a->Pen(ctx, ui::PenPhase::Move, x, y);
    if (++moves == 300) {
      state.PauseTiming();
      r.a->Pen(ctx, ui::PenPhase::Up, x, y);
      r.a->rp.strokes.clear();
      x = area.X0 + 100;
      y = y + 60 < area.Y1 - 100 ? y + 60 : area.Y0 + 100;
      moves = 0;
      r.a->Pen(ctx, ui::PenPhase::Down, x, y);
      state.ResumeTiming();
    }
  }
  state.counters["presents/move"] = benchmark::Counter(static_cast<double>(r.d.presents - before) /
                                                       static_cast<double>(state.iterations()));
}
BENCHMARK(BM_PenMove)->ArgName("presented")->Arg(0)->Arg(1);

}  // namespace
