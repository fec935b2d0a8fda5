// Drawing the settings screen: a row per setting, its name and what it is set to on the left, the
// buttons that change it on the right.
#include "ui/settings.h"

#include <absl/strings/str_format.h>

#include "ui/text.h"

namespace ui {

namespace {

constexpr int kRowH = 200;
constexpr int kTop = 230;
constexpr int kButtonH = 86;
constexpr int kSizeButton = 110;  // each text size's square button
constexpr int kStepButton = 100;  // the "-" and "+" buttons

}  // namespace

std::string DeepWords(int every) {
  return absl::StrFormat("the screen flashes clean every %d page turns", every);
}

std::string CheckWords(int minutes) {
  if (minutes <= 0) return "never: only at start and on REFRESH";
  if (minutes % 60 == 0) {
    int h = minutes / 60;
    return h == 1 ? std::string("every hour while Penwick is open")
                  : absl::StrFormat("every %d hours while Penwick is open", h);
  }
  return absl::StrFormat("every %d minutes while Penwick is open", minutes);
}

std::pair<base::Image, SettingsLayout> Renderer::Settings(const SettingsView& v) {
  const Geometry& g = Geom();
  const int W = g.W, M = g.M;
  base::Image img = blank();
  SettingsLayout lay;
  topBar(img, "< BACK", "Settings", "", false);
  lay.Back = g.BACK;

  // One row: the name, the words under it, and a rule below. Returns the buttons' top.
  auto row = [&](int i, std::string_view name, std::string_view sub, int controls) {
    const int y = kTop + i * kRowH;
    const int room = W - 2 * M - controls - 40;
    text(img, *fromB, Black, M, y + 76, cut(*fromB, name, room));
    std::vector<std::string> lines = wrap(*snip, sub, room, 2);
    for (size_t k = 0; k < lines.size(); ++k) text(img, *snip, Grey, M, y + 124 + 38 * static_cast<int>(k), lines[k]);
    fill(img, M, y + kRowH - 1, W - M, y + kRowH, LightGrey);
    return y + (kRowH - kButtonH) / 2;
  };
  // "-" and "+" at the right end of a row whose buttons start at top.
  auto steppers = [&](int top, Rect& less, Rect& more) {
    more = {W - M - kStepButton, top, W - M, top + kButtonH};
    less = {more.X0 - 20 - kStepButton, top, more.X0 - 20, top + kButtonH};
    button(img, less, "\u2212", false);
    button(img, more, "+", false);
  };

  const int sizesW = kTextSteps * kSizeButton + (kTextSteps - 1) * 20;
  int top = row(0, "Text size", "of the messages you read", sizesW);
  for (int s = 1; s <= kTextSteps; ++s) {
    Rect r{W - M - sizesW + (s - 1) * (kSizeButton + 20), top, 0, top + kButtonH};
    r.X1 = r.X0 + kSizeButton;
    lay.Sizes[s - 1] = r;
    const bool on = s == v.TextSize;
    fill(img, r, Black);
    if (!on) fill(img, r.X0 + 4, r.Y0 + 4, r.X1 - 4, r.Y1 - 4, White);
    // Each button shows the letters at the size it gives the article.
    Face& f = articleFace(false, s);
    int w = f.Width("Aa");
    text(img, f, on ? White : Black, (r.X0 + r.X1 - w) / 2, (r.Y0 + r.Y1) / 2 + f.Size() * 3 / 8, "Aa");
  }

  const int onOffW = 2 * 130 + 20;
  top = row(1, "Pictures from the web",
            v.WebImages ? "designed mail shows its pictures (needs Wi-Fi at the check)"
                        : "designed mail shows its text only; fewer downloads",
            onOffW);
  lay.WebOff = {W - M - 130, top, W - M, top + kButtonH};
  lay.WebOn = {lay.WebOff.X0 - 20 - 130, top, lay.WebOff.X0 - 20, top + kButtonH};
  button(img, lay.WebOn, "ON", v.WebImages);
  button(img, lay.WebOff, "OFF", !v.WebImages);

  const int stepW = 2 * kStepButton + 20;
  top = row(2, "Deep refresh", DeepWords(v.DeepEvery), stepW);
  steppers(top, lay.DeepLess, lay.DeepMore);
  top = row(3, "Check mail", CheckWords(v.CheckEvery), stepW);
  steppers(top, lay.CheckLess, lay.CheckMore);

  if (!v.Note.empty()) {
    int y = kTop + 4 * kRowH + 70;
    for (const std::string& l : wrap(*note, clean(v.Note), W - 2 * M, 2)) {
      text(img, *note, v.NoteBad ? Red : Grey, M, y, l);
      y += 50;
    }
  }
  return {std::move(img), std::move(lay)};
}

}  // namespace ui
