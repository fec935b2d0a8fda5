// The typed-reply screen. It keeps one screen buffer per reply: the top bar, the envelope and the
// keyboard are drawn into it once, and a key press only clears and redraws the text band.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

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
  }
  base::Image& img = *cbuf;
  lay.Review = cReview;

  // The band spans whole rows, and white is every byte set: one memset clears it.
  const int bandEnd = g.KT - 20;
  if (bandEnd > kBandTop)
    std::memset(img.Row(kBandTop), 0xFF, static_cast<size_t>(img.stride) * (bandEnd - kBandTop));

  std::vector<std::string> lines = typedLines(*this, text);
  const size_t n = static_cast<size_t>(std::max(BandLines(), 1));
  // Only the last lines fit; the caret's line is always the last one shown.
  size_t first = lines.size() > n ? lines.size() - n : 0;
  for (size_t i = first; i < lines.size(); ++i)
    ui::text(img, *body, Black, g.M, kFirstBase + kPitch * static_cast<int>(i - first), lines[i]);
  if (text.empty()) ui::text(img, *body, LightGrey, g.M + 24, kFirstBase, "Tap the keys to write your reply");

  if (layer != cLayer) {
    keyboard(img, layer, KindReply);
    cLayer = layer;
  }
  return {img, std::move(lay)};
}

}  // namespace ui
