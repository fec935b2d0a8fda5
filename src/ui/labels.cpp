// The mailbox chooser: one account's folders or labels, a page of rows at a time, with the
// mailbox the inbox shows marked. The header it shares with the menu screen is here too.
#include <algorithm>

#include "ui/inbox.h"

namespace ui {

Rect Renderer::listHeader(base::Image& img, std::string_view title) {
  topBar(img, "< BACK", title, "", false);
  return Geom().BACK;
}

std::pair<base::Image, LabelsLayout> Renderer::Labels(std::string_view account, const std::vector<LabelRow>& rows,
                                                      int page) {
  const Geometry& g = Geom();
  const int W = g.W, M = g.M, LRH = g.LRH;
  base::Image img = blank();
  LabelsLayout lay;
  lay.Back = listHeader(img, std::string(account) + "  ·  LABELS");

  int n = static_cast<int>(rows.size());
  lay.Pages = std::max(1, (n + g.LR - 1) / g.LR);
  int p = std::clamp(page, 0, lay.Pages - 1);
  int y = 250;
  for (int i = p * g.LR; i < std::min(n, (p + 1) * g.LR); ++i, y += LRH) {
    const LabelRow& row = rows[i];
    lay.Rows.push_back({0, y, W, y + LRH});
    lay.Index.push_back(i);
    Face& f = row.Current ? *fromB : *fromR;
    if (row.Current) {
      fill(img, M, y + 22, M + 12, y + LRH - 22, Red);
      int sw = meta->Width("showing now");
      text(img, *meta, Grey, W - M - sw, y + LRH / 2 + 10, "showing now");
    }
    base::Color ink = row.BuiltIn && !row.Current ? Grey : Black;
    textIn(img, f, ink, M + 34, W - M - 260, y + LRH / 2 + 14, cut(f, clean(row.Name), W - 2 * M - 294));
    fill(img, M + 34, y + LRH - 1, W - M, y + LRH, LightGrey);
  }
  std::tie(lay.Prev, lay.Next) = footer(img, p, lay.Pages);
  return {std::move(img), std::move(lay)};
}

}  // namespace ui
