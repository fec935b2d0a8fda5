// The parts that many screens share: buttons, the top bar, the page footer, the masthead and the
// reply envelope.
#include <absl/strings/str_format.h>

#include "ui/text.h"
#include "ui/ui.h"

namespace ui {

// Draws a solid black rectangle, and when not filled paints white inside it so that a 4-pixel
// black frame remains. The label is centred across the rectangle with its baseline 11 pixels below
// the middle, in white on the filled button and black otherwise.
void Renderer::button(base::Image& img, const Rect& r, std::string_view label, bool filled) {
  fill(img, r, Black);
  if (!filled) fill(img, r.X0 + 4, r.Y0 + 4, r.X1 - 4, r.Y1 - 4, White);
  int w = btn->Width(label);
  text(img, *btn, filled ? White : Black, (r.X0 + r.X1 - w) / 2, (r.Y0 + r.Y1) / 2 + 11, label);
}

// Returns the action button's rectangle, which is empty when there is no action. The title is
// drawn in upper case and right-aligned to end 40 pixels left of that button, or at the right
// margin.
Rect Renderer::topBar(base::Image& img, std::string_view back, std::string_view title, std::string_view action,
                      bool highlighted) {
  const Geometry& g = Geom();
  button(img, g.BACK, back, false);
  Rect act;
  int right = g.W - g.M;
  if (!action.empty()) {
    int w = btn->Width(action);
    // The button is the label's width plus 70 pixels. For a label 100 pixels wide it spans from
    // W-M-170 to W-M, so the title ends at W-M-210.
    act = {g.W - g.M - w - 70, 64, g.W - g.M, 150};
    if (highlighted) {
      fill(img, act, Red);
      text(img, *btn, White, (act.X0 + act.X1 - w) / 2, 118, action);
    } else {
      button(img, act, action, false);
    }
    right = act.X0 - 40;
  }
  std::string t = upper(clean(title));
  text(img, *btn, Red, right - btn->Width(t), 118, t);
  fill(img, g.M, 184, g.W - g.M, 187, Black);
  return act;
}

// The page is zero-based and shown as page+1. PREV appears only after the first page and NEXT only
// before the last, so an absent button comes back as an empty Rect. For page 0 of 3 only NEXT is
// drawn.
std::pair<Rect, Rect> Renderer::footer(base::Image& img, int page, int pages) {
  const Geometry& g = Geom();
  std::string t = absl::StrFormat("Page %d of %d", page + 1, pages);
  text(img, *date, Grey, (g.W - date->Width(t)) / 2, g.H - 78, t);
  Rect prev, next;
  if (page > 0) {
    prev = {g.M, g.H - 136, g.M + 250, g.H - 50};
    button(img, prev, "< PREV", false);
  }
  if (page < pages - 1) {
    next = {g.W - g.M - 250, g.H - 136, g.W - g.M, g.H - 50};
    button(img, next, "NEXT >", false);
  }
  return {prev, next};
}

int Renderer::masthead(base::Image& img, int limit) {
  const Geometry& g = Geom();
  static constexpr std::string_view name = "PENWICK";
  // The large face is measured once; the smaller one is used without measuring again.
  Face& f = limit - 30 < g.M + mast->Width(name) - 4 ? *mastS : *mast;
  text(img, f, Black, g.M - 4, 160, name);
  // Returns the x where the drawn name ends.
  return g.M - 4 + f.Width(name);
}

// Both lines are cut to the width between the margins. It returns 301, the bottom of the rule,
// where the content below starts.
int Renderer::envelope(base::Image& img, std::string_view to, std::string_view subject) {
  const Geometry& g = Geom();
  std::string lines[2] = {cut(*snip, clean("To: " + std::string(to)), g.W - 2 * g.M),
                          cut(*snip, clean("Subject: " + std::string(subject)), g.W - 2 * g.M)};
  text(img, *snip, Grey, g.M, 236, lines[0]);
  text(img, *snip, Grey, g.M, 280, lines[1]);
  fill(img, g.M, 300, g.W - g.M, 301, LightGrey);
  return 301;
}

}  // namespace ui
