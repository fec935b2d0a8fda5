// A new message from the inbox: its addressees on the recipient screen, its subject typed on the
// subject screen, then its text typed or handwritten on the reply's own screens, shown in full
// on the reply's confirmation screen and sent through the outbox as a reply is.
#include <algorithm>

#include "absl/strings/str_join.h"
#include "app/app.h"
#include "app/kept.h"
#include "app/recipients.h"
#include "app/reply.h"
#include "app/screen.h"
#include "app/typing.h"
#include "base/text.h"
#include "ui/accounts.h"
#include "ui/inbox.h"
#include "ui/reply.h"

namespace app {

namespace {

constexpr char kNewTitle[] = "New message";
// A subject stops growing at this many bytes: more would not show on any screen.
constexpr size_t kMaxSubject = 200;
constexpr TypingRules kSubjectTyping{kMaxSubject, Capitals::Never};

// The subject of a new message, typed on the reply's keyboard; NEW LINE goes on as NEXT does.
class subjectScreen : public Screen {
 public:
  using Screen::Screen;

  void draw() ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override {
    std::string step = "To: ";
    step += a.rp.to;
    ui::FieldView v{.Title = kNewTitle,
                    .Action = "NEXT >",
                    .Step = std::move(step),
                    .Prompt = "Subject",
                    .Value = a.rp.subject,
                    .Help = "A message without a subject is easily overlooked; NEXT takes it as it is.",
                    .Layer = a.rp.layer,
                    .Kind = ui::KindReply};
    // A key press draws over the picture on the panel what it changed; anything else whole.
    std::optional<std::vector<ui::Rect>> changed;
    if (base::Image* shown = pic_.current(a)) changed = a.r.FieldOver(*shown, drawn_, lay_, v);
    if (changed) {
      pic_.part(a, *changed);
    } else {
      auto [img, lay] = a.r.Field(v);
      lay_ = std::move(lay);
      pic_.whole(a, std::move(img));
    }
    drawn_ = std::move(v);
  }

  void tap(const base::Context&, int x, int y) ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override {
    if (lay_.Back.In(x, y)) {
      a.setMode(Mode::To);
      a.draw();
      a.turned();
      return;
    }
    if (lay_.Action.In(x, y)) {
      next();
      return;
    }
    for (const ui::Key& k : lay_.Keys) {
      if (!k.In(x, y)) continue;
      if (k.Act == ui::KeyAct::Enter) {
        next();
      } else {
        TypeKey(a.rp.subject, a.rp.layer, k, kSubjectTyping);
        a.draw();
      }
      return;
    }
  }

  void multiTap() ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override {
    a.rp = reply{};
    a.back();
  }

  void hold(int x, int y) ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override {
    for (const ui::Key& k : lay_.Keys)
      if (k.In(x, y) && HoldKey(a.rp.subject, a.rp.layer, k, kSubjectTyping)) a.draw();
  }

  bool keyAt(int x, int y) const ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override {
    return std::any_of(lay_.Keys.begin(), lay_.Keys.end(), [&](const ui::Key& k) { return k.In(x, y); });
  }

 private:
  ui::FieldLayout lay_;
  ui::FieldView drawn_;  // what the picture shows
  keptPicture pic_;

  void next() ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) {
    a.rp.subject = std::string(base::TrimSpace(a.rp.subject));
    a.rp.layer = ui::LayerUpper;  // the text starts with a capital, as a reply's does
    a.startReply();
  }
};

}  // namespace

std::unique_ptr<Screen> NewSubjectScreen(App& a) { return std::make_unique<subjectScreen>(a); }

bool App::canWrite() const { return canSend(account()); }

void App::startWrite() {
  if (!canWrite()) return;
  rp = reply{.kind = Draft::New};
  StartRecipients(*this, RecipientStep{.Title = kNewTitle,
                                       .Next =
                                           [this](const std::vector<std::string>& to) {
                                             mu.AssertHeld();  // steps run under the screen's lock
                                             rp.to = absl::StrJoin(to, ", ");
                                             // The subject starts with a capital.
                                             if (rp.subject.empty()) rp.layer = ui::LayerUpper;
                                             setMode(Mode::Subject);
                                             draw();
                                             turned();
                                           },
                                       .Back =
                                           [this] {
                                             mu.AssertHeld();
                                             rp = reply{};
                                             back();
                                           }});
}

void App::drawWays(const std::string& to, const std::string& from) {
  // A forward's text goes above the message it passes on; a new message's stands alone.
  const bool forward = rp.kind == Draft::Forward;
  std::vector<ui::MenuRow> rows = {
      {"Type a message", "Write it on an on-screen keyboard."},
      {"Handwrite a message", "Write with the pen. Your handwriting is sent as a picture."},
  };
  // Built in steps: GCC 12's restrict warning at -O3 trips over "text" + std::string.
  std::string title = forward ? "Forward to " : "New message to ";
  title += to;
  std::string closing = "It goes to ";
  closing += to;
  closing += ", from ";
  closing += from;
  closing += forward ? ", with the message below your text and its PDFs attached"
                     : "";
  closing += ". You will see it in full and confirm before anything is sent.";
  auto [img, lay] = r.Menu(title, rows, closing);
  menuLay = lay;
  show(std::move(img));
}

}  // namespace app
