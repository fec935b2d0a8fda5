// The typed-reply screen. It keeps one screen buffer per reply: the top bar, the envelope and the
// keyboard are drawn into it once, and a key press only changes the text band: the lines that
// differ are drawn again, and when the band scrolls the staying lines' pixels move instead.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "ui/composetext.h"
#include "ui/reply.h"
#include "ui/ui.h"

namespace ui {
namespace {

constexpr int kBandTop = 303;   // just below the envelope's rule
constexpr int kFirstBase = 365;  // baseline of the band's first line
constexpr int kPitch = 58;       // line pitch of the typed text

int baseline(size_t slot) { return kFirstBase + kPitch * static_cast<int>(slot); }

// The rows a line's ink covers when its baseline is at y: from the highest glyph top to the
// lowest glyph bottom. Empty for a line without ink.
Rect inkRows(Face& f, std::string_view line, int y) {
  int above = 0, below = 0;
  bool any = false;
  for (size_t i = 0; i < line.size();) {
    const Glyph& g = f.glyph(base::NextChar(line, i));
    if (g.h <= 0) continue;
    above = std::max(above, g.top), below = std::max(below, g.h - g.top);
    any = true;
  }
  return any ? Rect{0, y - above, 1, y + below} : Rect{};
}

Rect shifted(Rect r, int dy) { return r.Empty() ? r : Rect{r.X0, r.Y0 + dy, r.X1, r.Y1 + dy}; }

bool overlaps(const Rect& a, const Rect& b) { return !a.Empty() && !b.Empty() && a.Y0 < b.Y1 && b.Y0 < a.Y1; }

// Grows the changed part of the screen by the rows [y0, y1).
void touch(Rect& changed, int y0, int y1) {
  if (y0 >= y1) return;
  const int w = Geom().W;
  changed = changed.Empty() ? Rect{0, y0, w, y1}
                            : Rect{0, std::min(changed.Y0, y0), w, std::max(changed.Y1, y1)};
}

// Draws the text band of the typed-reply buffer and keeps band up to date with what it shows.
class bandDrawer {
 public:
  bandDrawer(base::Image& img, Face& f, TypedBand& band, int end)
      : img_(img), f_(f), band_(band), end_(end) {}

  // Draws the whole band: cleared, then every shown line.
  void whole(const TypedLayout& next, size_t first, Rect& changed) {
    clear(kBandTop, end_);
    band_.ink.clear();
    for (size_t i = first; i < next.lines.size(); ++i) {
      text(img_, f_, Black, Geom().M, baseline(i - first), next.lines[i]);
      band_.ink.push_back(inkRows(f_, next.lines[i], baseline(i - first)));
    }
    band_.first = first;
    touch(changed, kBandTop, end_);
  }

  // Brings the band from what it shows to next's lines from first on, touching only what
  // differs. False when that cannot be done line by line because the ink of lines would mix;
  // the band must then be drawn whole.
  bool changes(const TypedLayout& next, size_t first, Rect& changed) {
    const size_t n = static_cast<size_t>(std::max(BandLines(), 1));
    const size_t was = band_.first, shown = band_.ink.size();
    if (first != was && !move(first, n, changed)) return false;
    // Slot j now holds the old line first + j when the old band showed it.
    const int dy = (static_cast<int>(was) - static_cast<int>(first)) * kPitch;
    std::vector<Rect> ink(n), cleared;
    std::vector<bool> kept(n);
    for (size_t j = 0; j < n; ++j) {
      const size_t line = first + j;
      const bool had = line >= was && line < was + shown, has = line < next.lines.size();
      const Rect before = had ? shifted(band_.ink[line - was], dy) : Rect{};
      if (had && has && band_.layout.lines[line] == next.lines[line]) {
        ink[j] = before, kept[j] = true;
        continue;
      }
      ink[j] = has ? inkRows(f_, next.lines[line], baseline(j)) : Rect{};
      for (const Rect& r : {before, ink[j]}) {
        if (r.Empty()) continue;
        if (r.Y0 < kBandTop || r.Y1 > end_) return false;
        cleared.push_back(r);
      }
    }
    for (const Rect& c : cleared)
      for (size_t j = 0; j < n; ++j)
        if (kept[j] && overlaps(c, ink[j])) return false;
    for (const Rect& c : cleared) {
      clear(c.Y0, c.Y1);
      touch(changed, c.Y0, c.Y1);
    }
    for (size_t j = 0; j < n && first + j < next.lines.size(); ++j)
      if (!kept[j]) text(img_, f_, Black, Geom().M, baseline(j), next.lines[first + j]);
    ink.resize(std::min(n, next.lines.size() - std::min(first, next.lines.size())));
    band_.ink = std::move(ink);
    band_.first = first;
    return true;
  }

 private:
  void clear(int y0, int y1) {
    std::memset(img_.Row(y0), 0xFF, rowBytes() * static_cast<size_t>(y1 - y0));
  }
  size_t rowBytes() const { return static_cast<size_t>(img_.stride); }

  // Scrolls the band so that it shows the lines from first on: the pixels of the lines that stay
  // in the band move by whole line pitches, the ink of those that leave is cleared. Only rows
  // with ink before or after are touched; the white rows between lines stay as they are.
  bool move(size_t first, size_t n, Rect& changed) {
    const size_t was = band_.first, shown = band_.ink.size();
    const size_t from = std::max(was, first), to = std::min(was + shown, first + n);
    if (from >= to) return false;  // nothing stays: drawn whole
    const int rows = end_ - kBandTop,
              dy = (static_cast<int>(was) - static_cast<int>(first)) * kPitch;
    // Per band row: 1 when a staying line has ink there, 2 when a leaving one has.
    std::vector<uint8_t> ink(static_cast<size_t>(rows));
    for (size_t i = 0; i < shown; ++i) {
      const Rect& r = band_.ink[i];
      if (r.Empty()) continue;
      const bool stays = was + i >= from && was + i < to;
      if (r.Y0 < kBandTop || r.Y1 > end_ || (stays && (r.Y0 + dy < kBandTop || r.Y1 + dy > end_)))
        return false;
      for (int y = r.Y0; y < r.Y1; ++y) {
        uint8_t& m = ink[static_cast<size_t>(y - kBandTop)];
        m |= stays ? 1 : 2;
        if (m == 3) return false;  // the ink of a leaving line would move along
      }
    }
    // A row takes the row dy above it (below when dy is negative); rows are visited so that
    // each is read before it is overwritten.
    auto row = [&](int y) {
      const int src = y - dy;
      const bool fromInk =
          src >= kBandTop && src < end_ && ink[static_cast<size_t>(src - kBandTop)] & 1;
      if (fromInk) {
        std::memcpy(img_.Row(y), img_.Row(src), rowBytes());
      } else if (ink[static_cast<size_t>(y - kBandTop)]) {
        clear(y, y + 1);
      } else {
        return;
      }
      touch(changed, y, y + 1);
    };
    if (dy < 0)
      for (int y = kBandTop; y < end_; ++y) row(y);
    else
      for (int y = end_; y-- > kBandTop;) row(y);
    return true;
  }

  base::Image& img_;
  Face& f_;
  TypedBand& band_;
  int end_;  // the band's end: the keyboard's top less its gap
};

}  // namespace

int BandLines() { return (Geom().KT - 351) / kPitch; }

Composed Renderer::Compose(std::string_view to, std::string_view subject, std::string_view text, int layer,
                           std::string_view title) {
  const Geometry& g = Geom();
  ComposeLayout lay;
  lay.Keys = keysFor(layer, KindReply);
  lay.Back = g.BACK;
  Rect changed;

  std::string id = std::string(to) + '\0' + std::string(subject) + '\0' + std::string(title);
  if (!cbuf || cKey != id || cbuf->width != g.W || cbuf->height != g.H) {
    base::Image& img = newCbuf();
    cReview = topBar(img, "< BACK", title, "REVIEW >", false);
    envelope(img, to, subject);
    cKey = std::move(id);
    cLayer = -1;
    cBand = {};
    changed = {0, 0, g.W, g.H};
  }
  base::Image& img = *cbuf;
  lay.Review = cReview;

  TypedLayout next = LayOut(*this, cBand.layout, text);
  const size_t n = static_cast<size_t>(std::max(BandLines(), 1));
  // Only the last lines fit; the caret's line is always the last one shown.
  const size_t first = next.lines.size() > n ? next.lines.size() - n : 0;
  const int bandEnd = KeyboardTop();
  if (bandEnd > kBandTop) {
    bandDrawer d(img, *body, cBand, bandEnd);
    // The hint shares the first line with the caret, so an empty text is always drawn whole.
    if (text.empty() || !cBand.drawn || !d.changes(next, first, changed))
      d.whole(next, first, changed);
    cBand.drawn = !text.empty();
    if (text.empty())
      ui::text(img, *body, LightGrey, g.M + 24, kFirstBase, "Tap the keys to write your reply");
  }
  cBand.layout = std::move(next);

  if (layer != cLayer) {
    keyboard(img, layer, KindReply);
    cLayer = layer;
    touch(changed, std::max(KeyboardTop(), 0), g.H);
  }
  return {img, std::move(lay), changed, Rect{0, kBandTop, g.W, bandEnd}, cGen};
}

}  // namespace ui
