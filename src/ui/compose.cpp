// The typed-reply screen. It keeps one screen buffer per reply: the top bar, the envelope and the
// keyboard are drawn into it once, and a key press only clears and redraws the text band.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "ui/reply.h"
#include "ui/ui.h"

namespace ui {
namespace {

constexpr int kBandTop = 303;   // just below the envelope's rule
constexpr int kFirstBase = 365;  // baseline of the band's first line
constexpr int kPitch = 58;       // line pitch of the typed text

// The lines of the typed text with the caret after its last character, split at new lines and
// wrapped to the screen.
std::vector<std::string> typedLines(Renderer& r, std::string_view text) {
  const Geometry& g = Geom();
  // The caret is ours, not outside text, so it does not go through clean, which would drop it
  // with a face that lacks the box-drawing bar; such a face gets a plain bar instead.
  const std::string_view caret = r.glyphs->Has(U'\u2502') ? "\u2502" : "|";
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t nl = text.find('\n', start);
    bool last = nl == std::string_view::npos;
    std::string piece = r.clean(text.substr(start, last ? std::string_view::npos : nl - start));
    if (last) piece += caret;
    std::vector<std::string> wrapped = wrapAll(*r.body, piece, g.W - 2 * g.M);
    if (wrapped.empty()) wrapped.emplace_back();
    for (std::string& l : wrapped) lines.push_back(std::move(l));
    if (last) break;
    start = nl + 1;
  }
  return lines;
}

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

bool overlaps(const Rect& a, const Rect& b) { return !a.Empty() && !b.Empty() && a.Y0 < b.Y1 && b.Y0 < a.Y1; }

// Redraws only the band's lines that differ from those drawn before. Every changed line's rows
// (its old ink and its new) are cleared first, then the new lines drawn; when those rows would
// touch an unchanged line's ink, nothing is drawn and false tells the caller to draw it whole.
// The result is the same picture as a whole redraw.
bool redrawChanged(base::Image& img, Face& f, const std::vector<std::string>& old,
                   const std::vector<std::string>& now, int bandEnd) {
  const size_t n = std::max(old.size(), now.size());
  std::vector<size_t> changed;
  std::vector<Rect> cleared, kept;
  for (size_t i = 0; i < n; ++i) {
    int y = kFirstBase + kPitch * static_cast<int>(i);
    Rect was = i < old.size() ? inkRows(f, old[i], y) : Rect{};
    if (i < old.size() && i < now.size() && old[i] == now[i]) {
      kept.push_back(was);
      continue;
    }
    Rect is = i < now.size() ? inkRows(f, now[i], y) : Rect{};
    for (const Rect& r : {was, is}) {
      if (r.Empty()) continue;
      if (r.Y0 < kBandTop || r.Y1 > bandEnd) return false;
      cleared.push_back(r);
    }
    changed.push_back(i);
  }
  for (const Rect& c : cleared)
    for (const Rect& k : kept)
      if (overlaps(c, k)) return false;
  for (const Rect& c : cleared)
    std::memset(img.Row(c.Y0), 0xFF, static_cast<size_t>(img.stride) * (c.Y1 - c.Y0));
  for (size_t i : changed)
    if (i < now.size()) text(img, f, Black, Geom().M, kFirstBase + kPitch * static_cast<int>(i), now[i]);
  return true;
}

// When a new line pushes the band's first line out (or a deleted one brings it back), moves the
// staying lines' pixels one line pitch instead of drawing every line again, clears the rest of
// the band, and gives the lines now standing in the band ("" for the emptied one). Refuses
// (nullopt) when the leaving line's ink shares rows with a staying line's, or the moved rows
// would leave the band.
std::optional<std::vector<std::string>> scroll(base::Image& img, Face& f,
                                               const std::vector<std::string>& old,
                                               const std::vector<std::string>& now, int bandEnd) {
  const size_t n = old.size();
  if (n < 2 || now.size() != n || old[0] == now[0]) return std::nullopt;
  const bool up = old[1] == now[0];
  if (!up && now[1] != old[0]) return std::nullopt;
  const size_t leaving = up ? 0 : n - 1;
  Rect gone, stay;  // rows of the leaving line's ink, and of all the staying lines' ink
  for (size_t i = 0; i < n; ++i) {
    Rect r = inkRows(f, old[i], kFirstBase + kPitch * static_cast<int>(i));
    if (r.Empty()) continue;
    Rect& into = i == leaving ? gone : stay;
    into = into.Empty() ? r : Rect{0, std::min(into.Y0, r.Y0), 1, std::max(into.Y1, r.Y1)};
  }
  if (stay.Empty() || overlaps(gone, stay)) return std::nullopt;
  const int shift = up ? -kPitch : kPitch;
  const int y0 = stay.Y0 + shift, y1 = stay.Y1 + shift;  // where the staying rows go
  if (y0 < kBandTop || y1 > bandEnd) return std::nullopt;
  const size_t row = static_cast<size_t>(img.stride);
  std::memmove(img.Row(y0), img.Row(stay.Y0), row * (stay.Y1 - stay.Y0));
  std::memset(img.Row(kBandTop), 0xFF, row * (y0 - kBandTop));
  std::memset(img.Row(y1), 0xFF, row * (bandEnd - y1));
  std::vector<std::string> moved;
  if (up) {
    moved.assign(old.begin() + 1, old.end());
  } else {
    moved.push_back("");
    moved.insert(moved.end(), old.begin(), old.end() - 1);
  }
  return moved;
}

}  // namespace

int BandLines() { return (Geom().KT - 351) / kPitch; }

Composed Renderer::Compose(std::string_view to, std::string_view subject, std::string_view text, int layer) {
  const Geometry& g = Geom();
  ComposeLayout lay;
  lay.Keys = keysFor(layer, KindReply);
  lay.Back = g.BACK;

  std::string id = std::string(to) + '\0' + std::string(subject);
  if (!cbuf || cKey != id || cbuf->width != g.W || cbuf->height != g.H) {
    base::Image& img = newCbuf();
    cReview = topBar(img, "< BACK", "Type a reply", "REVIEW >", false);
    envelope(img, to, subject);
    cKey = std::move(id);
    cLayer = -1;
    cLines.clear();
  }
  base::Image& img = *cbuf;
  lay.Review = cReview;

  std::vector<std::string> lines = typedLines(*this, text);
  const size_t n = static_cast<size_t>(std::max(BandLines(), 1));
  // Only the last lines fit; the caret's line is always the last one shown.
  if (lines.size() > n) lines.erase(lines.begin(), lines.end() - static_cast<ptrdiff_t>(n));

  const int bandEnd = g.KT - 20;
  // The hint shares the first line with the caret, so an empty text is always drawn whole.
  bool partial = false;
  if (!text.empty() && !cLines.empty()) {
    // A scroll that cannot be finished line by line leaves the band to the whole redraw below,
    // which clears it first.
    if (auto moved = scroll(img, *body, cLines, lines, bandEnd)) cLines = std::move(*moved);
    partial = redrawChanged(img, *body, cLines, lines, bandEnd);
  }
  if (!partial && bandEnd > kBandTop) {
    // The band spans whole rows, and white is every byte set: one memset clears it.
    std::memset(img.Row(kBandTop), 0xFF, static_cast<size_t>(img.stride) * (bandEnd - kBandTop));
    for (size_t i = 0; i < lines.size(); ++i)
      ui::text(img, *body, Black, g.M, kFirstBase + kPitch * static_cast<int>(i), lines[i]);
  }
  if (text.empty()) {
    ui::text(img, *body, LightGrey, g.M + 24, kFirstBase, "Tap the keys to write your reply");
    lines.clear();
  }
  cLines = std::move(lines);

  if (layer != cLayer) {
    keyboard(img, layer, KindReply);
    cLayer = layer;
  }
  return {img, std::move(lay)};
}

}  // namespace ui
