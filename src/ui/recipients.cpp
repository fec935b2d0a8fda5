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
// The top bar ends with its rule; the step line below it starts lower.
constexpr int kBarEnd = 188;

// The field's top when the chosen addresses take one line above the prompt.
int fieldTop() { return 302 + 50; }

bool highlighted(const RecipientView& v) { return !v.Chosen.empty() || !v.Typed.empty(); }

// Where the band of the error and the rows begins: below the entry box's frame.
int rowsBand(const Rect& entry) { return entry.Y1 + 3; }
// Where the error line, or else the first row, begins: kRowsGap below the field's top, whose
// box ends 113 pixels lower on the inside.
int rowsTop(const Rect& entry) { return entry.Y1 - 113 + kRowsGap; }

// The rectangles of the rows drawn for v below the entry box.
std::vector<Rect> rowRects(const RecipientView& v, const Rect& entry) {
  const Geometry& g = Geom();
  std::vector<Rect> out;
  const int rows = std::min<int>(static_cast<int>(v.Rows.size()), RecipientRows());
  int y = rowsTop(entry) + (v.Err.empty() ? 0 : 50);
  for (int i = 0; i < rows && y + kRowH <= g.KT - kAboveKeys; i++, y += kRowH)
    out.push_back({0, y, g.W, y + kRowH});
  return out;
}

void drawRow(Renderer& r, base::Image& img, const RecipientRow& row, const Rect& at) {
  const Geometry& g = Geom();
  std::string line = row.Addr;
  if (!row.Name.empty() && row.Name != row.Addr) line = row.Name + "  <" + row.Addr + ">";
  textIn(img, *r.sum, Black, g.M + 34, g.W - g.M, at.Y0 + 62,
         cut(*r.sum, r.clean(line), g.W - 2 * g.M - 34));
  fill(img, g.M + 34, at.Y1 - 1, g.W - g.M, at.Y1, LightGrey);
}

// The error and the rows, into a white band below the entry box.
void drawRows(Renderer& r, base::Image& img, const RecipientView& v, RecipientLayout& lay) {
  const Geometry& g = Geom();
  if (!v.Err.empty()) {
    textIn(img, *r.snip, Red, g.M, g.W - g.M, rowsTop(lay.Entry) + 10,
           cut(*r.snip, r.clean(v.Err), g.W - 2 * g.M));
  }
  lay.Rows = rowRects(v, lay.Entry);
  for (size_t i = 0; i < lay.Rows.size(); i++) drawRow(r, img, v.Rows[i], lay.Rows[i]);
}

// The step line with the chosen addresses, the prompt, the entry box and the rows below it.
void drawMiddle(Renderer& r, base::Image& img, const RecipientView& v, RecipientLayout& lay) {
  const Geometry& g = Geom();
  std::string to = "To: ";
  for (size_t i = 0; i < v.Chosen.size(); i++) {
    if (i > 0) to += ", ";
    to += v.Chosen[i];
  }
  if (v.Chosen.empty()) to += "nobody yet";
  FieldView f{.Step = cut(*r.metaB, r.clean(to), g.W - 2 * g.M),
              .Prompt = v.Chosen.empty()
                            ? "Type an address, or tap one below."
                            : "Add another address, or tap NEXT. DEL on an empty field "
                              "takes the last one off.",
              .Value = v.Typed};
  r.fieldEntry(img, f, &lay.Entry);
  drawRows(r, img, v, lay);
}

// Brings the rows from was's to v's, slot by slot, when the error above them stays.
void rowsOver(Renderer& r, base::Image& img, const RecipientView& was, const RecipientView& v,
              RecipientLayout& lay, std::vector<Rect>& changed) {
  const std::vector<Rect> before = std::move(lay.Rows);
  lay.Rows = rowRects(v, lay.Entry);
  Rect span;
  for (size_t i = 0; i < std::max(before.size(), lay.Rows.size()); i++) {
    const bool had = i < before.size(), has = i < lay.Rows.size();
    if (had && has && was.Rows[i] == v.Rows[i]) continue;
    const Rect& at = has ? lay.Rows[i] : before[i];
    fill(img, at, White);
    if (has) drawRow(r, img, v.Rows[i], at);
    span =
        span.Empty() ? at : Rect{0, std::min(span.Y0, at.Y0), Geom().W, std::max(span.Y1, at.Y1)};
  }
  if (!span.Empty()) changed.push_back(span);
}

}  // namespace

int RecipientRows() {
  const Geometry& g = Geom();
  return std::max(1, (g.KT - kAboveKeys - (fieldTop() + kRowsGap)) / kRowH);
}

std::pair<base::Image, RecipientLayout> Renderer::Recipients(const RecipientView& v) {
  const Geometry& g = Geom();
  base::Image img = blank();
  RecipientLayout lay;
  lay.Back = g.BACK;
  lay.Keys = keysFor(v.Layer, KindAddress);
  lay.Next = topBar(img, "< BACK", v.Title, "NEXT >", highlighted(v));
  drawMiddle(*this, img, v, lay);
  keyboard(img, v.Layer, KindAddress);
  return {std::move(img), std::move(lay)};
}

std::vector<Rect> Renderer::RecipientsOver(base::Image& img, const RecipientView& was,
                                           RecipientLayout& lay, const RecipientView& v) {
  const Geometry& g = Geom();
  std::vector<Rect> changed;
  if (was.Title != v.Title || highlighted(was) != highlighted(v)) {
    fill(img, 0, 0, g.W, kBarEnd, White);
    lay.Next = topBar(img, "< BACK", v.Title, "NEXT >", highlighted(v));
    changed.push_back({0, 0, g.W, kBarEnd});
  }
  const int keysTop = std::max(KeyboardTop(), kBarEnd);
  if (was.Chosen != v.Chosen) {
    // The step line and the prompt change, and with the prompt's lines the box's place: all
    // between the bar and the keyboard is drawn again.
    fill(img, 0, kBarEnd, g.W, keysTop, White);
    drawMiddle(*this, img, v, lay);
    changed.push_back({0, kBarEnd, g.W, keysTop});
  } else {
    if (was.Typed != v.Typed) {
      fill(img, lay.Entry, White);
      entryValue(img, lay.Entry, v.Typed);
      changed.push_back(lay.Entry);
    }
    if (was.Err != v.Err) {
      // The error line moves the rows: the band below the box is drawn again.
      fill(img, 0, rowsBand(lay.Entry), g.W, keysTop, White);
      drawRows(*this, img, v, lay);
      changed.push_back({0, rowsBand(lay.Entry), g.W, keysTop});
    } else {
      rowsOver(*this, img, was, v, lay, changed);
    }
  }
  if (was.Layer != v.Layer) changed.push_back(relayer(img, v.Layer, KindAddress, lay.Keys));
  return changed;
}

}  // namespace ui
