// The menu screen: a short list of actions, each with a title and a line or two of explanation or
// of its last result, and a closing note. It is never paged: the callers' lists are short.
#include "ui/inbox.h"

namespace ui {

std::pair<base::Image, MenuLayout> Renderer::Menu(std::string_view title, const std::vector<MenuRow>& rows,
                                                  std::string_view closing) {
  const Geometry& g = Geom();
  const int W = g.W, M = g.M;
  constexpr int kRowH = 190;
  base::Image img = blank();
  MenuLayout lay;
  lay.Back = listHeader(img, title);

  int y = 250;
  for (const MenuRow& row : rows) {
    lay.Rows.push_back({0, y, W, y + kRowH});
    // Rows below the bottom edge keep their rectangles; drawing clips them.
    if (y < img.height) {
      textIn(img, *fromB, Black, M + 34, W - M, y + 76, cut(*fromB, clean(row.Title), W - 2 * M - 34));
      // Red is for what needs the user: a failure. A row that is done is marked in the normal ink.
      const base::Color ink = row.Bad ? Red : row.Done ? Black : Grey;
      if (row.Done || row.Bad) fill(img, M, y + 26, M + 12, y + 164, ink);
      std::vector<std::string> sub = wrap(*snip, clean(row.Sub), W - 2 * M - 34, 2);
      for (size_t i = 0; i < sub.size(); ++i)
        textIn(img, *snip, ink, M + 34, W - M, y + 120 + 38 * static_cast<int>(i), sub[i]);
      fill(img, M + 34, y + kRowH - 1, W - M, y + kRowH, LightGrey);
    }
    y += kRowH;
  }
  // The closing note stands clear of the last row's rule.
  y += 80;
  for (const std::string& line : wrap(*note, clean(closing), W - 2 * M - 40, 0)) {
    text(img, *note, Grey, M + 34, y, line);
    y += 50;
  }
  return {std::move(img), std::move(lay)};
}

}  // namespace ui
