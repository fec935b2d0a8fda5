// The settings screen and the settings in force: a change takes effect at once (the open
// message laid out again at a new text size, web pictures from the next check, the deep refresh
// from the next screen change, the periodic check from now) and is written to settings.json.
#include <algorithm>
#include <iterator>

#include "app/app.h"
#include "app/screen.h"

namespace app {

namespace {

// The values "-" and "+" step through; a value set by hand between them steps to its neighbour.
constexpr int kDeepSteps[] = {2, 3, 4, 6, 8, 10, 15, 20, 30};
constexpr int kCheckSteps[] = {0, 5, 10, 15, 30, 60, 120, 240, 480, 1440};

template <size_t N>
int stepped(const int (&steps)[N], int v, int delta) {
  if (delta > 0) {
    for (int s : steps)
      if (s > v) return s;
    return steps[N - 1];
  }
  for (auto it = std::rbegin(steps); it != std::rend(steps); ++it)
    if (*it < v) return *it;
  return steps[0];
}

}  // namespace

std::string App::settingsPath() const { return cfg.DataDir + "/settings.json"; }

void App::applySettings(const Settings& s) {
  Settings next = Clamped(s);
  if (next == prefs) return;
  const bool resize = next.TextSize != prefs.TextSize;
  prefs = next;
  webImages = prefs.WebImages;
  r.TextSize = prefs.TextSize;
  if (resize && doc && mkDoc) {
    int old = doc->Pages();
    doc = mkDoc();
    docPage = rotatedPage(docPage, old, doc->Pages());
  }
  settingsSaveNote.clear();
  base::Status written = makeDir(cfg.DataDir, 0755) ? SaveSettings(settingsPath(), prefs)
                                                    : base::Fail("the data folder could not be made");
  // The change holds until the program ends; the user must know it will not outlast that.
  if (!written) {
    settingsSaveNote = "Could not write settings.json: ";
    settingsSaveNote += written.error().text;
  }
  pokePeriodic();
}

ui::SettingsView App::settingsView() const {
  ui::SettingsView v;
  v.TextSize = prefs.TextSize;
  v.WebImages = prefs.WebImages;
  v.DeepEvery = prefs.DeepEvery;
  v.CheckEvery = prefs.CheckEvery;
  v.Note = settingsSaveNote;
  v.NoteBad = !settingsSaveNote.empty();
  return v;
}

void App::drawSettings() {
  auto [img, l] = r.Settings(settingsView());
  setLay = l;
  show(std::move(img));
}

namespace {

// The settings: each tap changes one setting and shows the screen again.
class settingsScreen : public Screen {
 public:
  using Screen::Screen;

  void draw() ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override { a.drawSettings(); }

  void tap(const base::Context& ctx, int x, int y) ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override {
    (void)ctx;
    if (a.setLay.Back.In(x, y) || (y < ui::kTopBar && x < ui::Geom().W / 2)) {
      a.back();
      return;
    }
    Settings s = a.prefs;
    for (int i = 0; i < ui::kTextSteps; ++i)
      if (a.setLay.Sizes[i].In(x, y)) s.TextSize = i + 1;
    if (a.setLay.WebOn.In(x, y)) s.WebImages = true;
    if (a.setLay.WebOff.In(x, y)) s.WebImages = false;
    if (a.setLay.DeepLess.In(x, y)) s.DeepEvery = stepped(kDeepSteps, s.DeepEvery, -1);
    if (a.setLay.DeepMore.In(x, y)) s.DeepEvery = stepped(kDeepSteps, s.DeepEvery, +1);
    if (a.setLay.CheckLess.In(x, y)) s.CheckEvery = stepped(kCheckSteps, s.CheckEvery, -1);
    if (a.setLay.CheckMore.In(x, y)) s.CheckEvery = stepped(kCheckSteps, s.CheckEvery, +1);
    if (s == a.prefs) return;
    a.applySettings(s);
    a.draw();
  }
};

}  // namespace

std::unique_ptr<Screen> NewSettingsScreen(App& a) { return std::make_unique<settingsScreen>(a); }

}  // namespace app
