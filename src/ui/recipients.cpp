// The recipient screen: the entry field of the add-account steps with the chosen addresses above
// it and the known addresses below it, over the address keyboard.
#include "ui/recipients.h"

#include <algorithm>

#include "ui/accounts.h"
#include "ui/reply.h"

namespace ui {

namespace {

constexpr int kRowH = 100;
// The rows start this far below the field's top, and keep this far above the keyboard.
constexpr int kRowsGap = 140;
constexpr int kAboveKeys = 40;

// The field's top when the chosen addresses take one line above the prompt.
int fieldTop() { return 302 + 50; }

}  // namespace

int RecipientRows() {
  const Geometry& g = Geom();
  return std::max(1, (g.KT - kAboveKeys - (fieldTop() + kRowsGap)) / kRowH);
}

std::pair<base::Image, RecipientLayout> Renderer::Recipients(const RecipientView& v) {
  const Geometry& g = Geom();
  const int W = g.W, M = g.M;
  base::Image img = blank();
  RecipientLayout lay;
  lay.Back = g.BACK;
  lay.Keys = keysFor(v.Layer, KindAddress);
  lay.Next = topBar(img, "< BACK", v.Title, "NEXT >", !v.Chosen.empty() || !v.Typed.empty());

  std::string to = "To: ";
  for (size_t i = 0; i < v.Chosen.size(); i++) {
    if (i > 0) to += ", ";
    to += v.Chosen[i];
  }
  if (v.Chosen.empty()) to += "nobody yet";
  FieldView f{.Step = cut(*metaB, clean(to), W - 2 * M),
              .Prompt = v.Chosen.empty() ? "Type an address, or tap one below."
                                         : "Add another address, or tap NEXT. DEL on an empty field "
                                           "takes the last one off.",
              .Value = v.Typed};
  const int m = fieldEntry(img, f);

  int y = m + kRowsGap;
  if (!v.Err.empty()) {
    textIn(img, *snip, Red, M, W - M, y + 10, cut(*snip, clean(v.Err), W - 2 * M));
    y += 50;
  }
  const int rows = std::min<int>(static_cast<int>(v.Rows.size()), RecipientRows());
  for (int i = 0; i < rows && y + kRowH <= g.KT - kAboveKeys; i++, y += kRowH) {
    const RecipientRow& r = v.Rows[i];
    lay.Rows.push_back({0, y, W, y + kRowH});
    std::string line = r.Addr;
    if (!r.Name.empty() && r.Name != r.Addr) line = r.Name + "  <" + r.Addr + ">";
    textIn(img, *sum, Black, M + 34, W - M, y + 62, cut(*sum, clean(line), W - 2 * M - 34));
    fill(img, M + 34, y + kRowH - 1, W - M, y + kRowH, LightGrey);
  }
  keyboard(img, v.Layer, KindAddress);
  return {std::move(img), std::move(lay)};
}

}  // namespace ui
