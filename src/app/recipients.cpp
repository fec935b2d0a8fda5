// The recipient screen: an address typed on the keyboard or tapped among the known ones, as many
// as the user wants, then NEXT hands them to the step its caller gave.
#include "app/recipients.h"

#include <algorithm>

#include "absl/strings/str_cat.h"
#include "app/app.h"
#include "app/kept.h"
#include "app/reply.h"
#include "app/screen.h"
#include "app/typing.h"
#include "base/text.h"
#include "mailout/mailout.h"
#include "ui/reply.h"

namespace app {

namespace {

// An address longer than this is no address (RFC 5321's limit on a path).
constexpr size_t kMaxAddress = 254;
constexpr TypingRules kAddressTyping{kMaxAddress, Capitals::Never};

class recipientScreen : public Screen {
 public:
  using Screen::Screen;

  void begin(RecipientStep s) {
    step_ = std::move(s);
    chosen_.clear();
    typed_.clear();
    err_.clear();
    layer_ = ui::LayerLower;
  }

  void draw() ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override {
    const imap::Account* acc = a.account();
    ui::RecipientView v{.Title = step_.Title, .Chosen = chosen_, .Typed = typed_, .Err = err_, .Layer = layer_};
    if (acc) {
      for (ui::RecipientRow& r : Suggest(a.st, acc->User, base::TrimSpace(typed_))) {
        if (v.Rows.size() >= static_cast<size_t>(ui::RecipientRows())) break;
        if (!isChosen(r.Addr)) v.Rows.push_back(std::move(r));
      }
    }
    // A key press draws over the picture on the panel what it changed; anything else whole.
    if (base::Image* shown = pic_.current(a)) {
      pic_.part(a, a.r.RecipientsOver(*shown, drawn_, lay_, v));
    } else {
      auto [img, lay] = a.r.Recipients(v);
      lay_ = std::move(lay);
      pic_.whole(a, std::move(img));
    }
    drawn_ = std::move(v);
  }

  void tap(const base::Context&, int x, int y) ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override {
    if (lay_.Back.In(x, y)) {
      leave();
      return;
    }
    if (lay_.Next.In(x, y)) {
      next();
      return;
    }
    for (size_t i = 0; i < lay_.Rows.size() && i < drawn_.Rows.size(); i++) {
      if (!lay_.Rows[i].In(x, y)) continue;
      choose(drawn_.Rows[i].Addr);
      a.draw();
      return;
    }
    for (const ui::Key& k : lay_.Keys) {
      if (!k.In(x, y)) continue;
      key(k);
      a.draw();
      return;
    }
  }

  void multiTap() ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override { leave(); }

  void hold(int x, int y) ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override {
    for (const ui::Key& k : lay_.Keys)
      if (k.In(x, y) && HoldKey(typed_, layer_, k, kAddressTyping)) a.draw();
  }

  RecipientsShown shown() const { return {lay_, drawn_.Rows, chosen_, typed_}; }

  bool keyAt(int x, int y) const ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override {
    return std::any_of(lay_.Keys.begin(), lay_.Keys.end(), [&](const ui::Key& k) { return k.In(x, y); });
  }

 private:
  RecipientStep step_;
  std::vector<std::string> chosen_;
  std::string typed_;
  std::string err_;
  int layer_ = ui::LayerLower;
  ui::RecipientLayout lay_;
  ui::RecipientView drawn_;  // what the picture shows; its rows in lay_.Rows' order
  keptPicture pic_;

  bool isChosen(std::string_view addr) const {
    return std::any_of(chosen_.begin(), chosen_.end(), [&](const std::string& c) { return base::EqualFold(c, addr); });
  }

  void choose(const std::string& addr) {
    if (!isChosen(addr)) chosen_.push_back(addr);
    typed_.clear();
    err_.clear();
    layer_ = ui::LayerLower;
  }

  void key(const ui::Key& k) ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) {
    err_.clear();
    if (k.Act == ui::KeyAct::Del && typed_.empty()) {
      // Nothing typed: DEL takes the last chosen address off again.
      if (!chosen_.empty()) chosen_.pop_back();
    } else if (k.Act == ui::KeyAct::Enter) {
      next();
    } else {
      TypeKey(typed_, layer_, k, kAddressTyping);
    }
  }

  // The typed address joins the chosen ones when it is one; true when nothing stays in the way.
  bool takeTyped() {
    std::string t(base::TrimSpace(typed_));
    if (t.empty()) return true;
    if (!mailout::PlainAddress(t)) {
      // In one piece: GCC 12's -O3 sees a false overlap in assigning the quote alone.
      err_ = absl::StrCat("\"", t, "\" is not an e-mail address.");
      return false;
    }
    choose(t);
    return true;
  }

  void next() ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) {
    if (!takeTyped() || chosen_.empty()) {
      if (err_.empty()) err_ = "Type an address, or tap one of those below.";
      a.draw();
      return;
    }
    if (step_.Next) step_.Next(chosen_);
  }

  void leave() ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) {
    if (step_.Back) {
      step_.Back();
    } else {
      a.back();
    }
  }
};

}  // namespace

std::unique_ptr<Screen> NewRecipientScreen(App& a) { return std::make_unique<recipientScreen>(a); }

void StartRecipients(App& a, RecipientStep step) {
  static_cast<recipientScreen&>(a.screenOf(Mode::To)).begin(std::move(step));
  a.fast(false);
  a.setMode(Mode::To);
  a.draw();
  a.turned();
}

RecipientsShown ShownRecipients(const App& a) {
  return static_cast<const recipientScreen&>(a.screenOf(Mode::To)).shown();
}

}  // namespace app
