// The mailbox chooser: one account's folders or labels, and choosing the one the inbox shows.
#include "app/app.h"
#include "app/screen.h"

namespace app {

void App::drawLabels() {
  const imap::Account* a = account();
  if (!a) {
    setMode(Mode::Inbox);
    draw();
    return;
  }
  std::string cur = currentName();
  std::vector<ui::LabelRow> rows;
  if (auto it = st.Labels.find(a->User); it != st.Labels.end()) {
    for (const imap::Box& b : it->second)
      rows.push_back({b.Label, b.Name == cur || (cur.empty() && b.Kind == imap::BoxKind::Inbox), b.Kind == imap::BoxKind::System});
  }
  auto [img, l] = r.Labels(a->Name, rows, labPage);
  labLay = std::move(l);
  show(std::move(img));
}

bool App::chooseBox(int x, int y) {
  const imap::Account* a = account();
  if (!a) return false;
  auto it = st.Labels.find(a->User);
  if (it == st.Labels.end()) return false;
  for (size_t i = 0; i < labLay.Rows.size() && i < labLay.Index.size(); ++i) {
    if (!labLay.Rows[i].In(x, y)) continue;
    size_t idx = static_cast<size_t>(labLay.Index[i]);
    if (idx >= it->second.size()) return false;
    const imap::Box& b = it->second[idx];
    // The inbox is kept as the empty name, whatever the server calls it.
    std::string name = b.Kind == imap::BoxKind::Inbox ? "" : b.Name;
    st.Current[a->User] = name;
    pages[tab] = 0;
    bool cached = st.Boxes.contains(boxKey(a->User, name));
    save();
    back();
    return !cached;
  }
  return false;
}

}  // namespace app

namespace app {

namespace {

// The mailbox chooser of the selected account.
class labelsScreen : public Screen {
 public:
  using Screen::Screen;

  void draw() ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override { a.drawLabels(); }

  void tap(const base::Context& ctx, int x, int y) ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override {
    if (a.labLay.Back.In(x, y)) {
      a.back();
    } else if (a.labLay.Prev.In(x, y)) {
      page(-1);
    } else if (a.labLay.Next.In(x, y)) {
      page(+1);
    } else if (a.chooseBox(x, y)) {
      // Nothing is cached for the chosen mailbox: fetch it. The check takes the lock itself.
      a.later([&app = a, ctx] { app.Refresh(ctx); });
    }
  }

  void page(int delta) ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override {
    a.flip(a.labPage, a.labLay.Pages, delta);
  }
};

}  // namespace

std::unique_ptr<Screen> NewLabelsScreen(App& a) { return std::make_unique<labelsScreen>(a); }

}  // namespace app
