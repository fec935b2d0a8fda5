// The screens of the flows that start from the open message (save, the reply screens) and from
// the inbox's ACCOUNTS (the accounts list, the add-account steps, the sign-in). Their drawing and
// taps live with their flows; these objects give each its gestures.
#include "app/app.h"
#include "app/screen.h"

namespace app {

namespace {

// The save screen of the open message.
class saveScreen : public Screen {
 public:
  using Screen::Screen;
  void draw() ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override { a.drawSave(); }
  void tap(const base::Context& ctx, int x, int y) ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override {
    a.tapSave(ctx, x, y);
  }
  void multiTap() ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override {
    a.setMode(Mode::Msg);
    a.draw();
  }
  bool needsMessage() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override { return true; }
};

// What the reply screens share: a multi-finger tap returns to the message unless a send is
// under way. They serve a new message too, which leaves for the inbox and needs no message.
class replyScreen : public Screen {
 public:
  using Screen::Screen;
  void draw() ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override { a.drawReply(); }
  void tap(const base::Context& ctx, int x, int y) ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override {
    a.tapReply(ctx, x, y);
  }
  void multiTap() ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override {
    if (a.rp.busy) return;
    a.fast(false);
    if (a.rp.kind == Draft::New) {
      a.rp = reply{};
      a.back();
      return;
    }
    a.setMode(Mode::Msg);
    a.draw();
  }
  bool needsMessage() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override {
    return a.rp.kind != Draft::New;
  }
};

// The typed reply: its keys type on touch-down.
class typedScreen : public replyScreen {
 public:
  using replyScreen::replyScreen;
  bool keyAt(int x, int y) const ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override {
    return a.keyAtTyped(x, y);
  }
  void hold(int x, int y) ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override { a.holdTyped(x, y); }
};

// The handwritten reply: it takes the pen, and a rotation draws its strokes anew.
class sketchScreen : public replyScreen {
 public:
  using replyScreen::replyScreen;
  bool takesPen() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override { return true; }
  void pen(const base::Context& ctx, ui::PenPhase phase, int x, int y)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override {
    a.ink(ctx, phase, x, y);
  }
  void rotated() ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override { a.rp.frame.reset(); }
};

// The confirmation: a reply already on its way (or sent) keeps it, as it shows what was sent.
class confirmScreen : public replyScreen {
 public:
  using replyScreen::replyScreen;
  bool needsMessage() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override {
    return a.rp.kind != Draft::New && !a.rp.busy && !a.rp.sent;
  }
};

// What the accounts screens share: a multi-finger tap abandons a sign-in and returns to the
// inbox, unless a new account's password is being tried.
class accountScreen : public Screen {
 public:
  using Screen::Screen;
  void draw() ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override { a.drawAccounts(); }
  void tap(const base::Context& ctx, int x, int y) ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override {
    a.tapAccounts(ctx, x, y);
  }
  void multiTap() ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override {
    if (a.ac.busy) return;
    a.abandonSignIn();
    a.fast(false);
    a.back();
  }
};

// An add-account step: its keys type on touch-down.
class fieldScreen : public accountScreen {
 public:
  using accountScreen::accountScreen;
  bool keyAt(int x, int y) const ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override {
    return a.fieldKeyAt(x, y);
  }
  void hold(int x, int y) ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override { a.holdField(x, y); }
};

}  // namespace

std::unique_ptr<Screen> NewSaveScreen(App& a) { return std::make_unique<saveScreen>(a); }
std::unique_ptr<Screen> NewReplyChoiceScreen(App& a) { return std::make_unique<replyScreen>(a); }
std::unique_ptr<Screen> NewCannedScreen(App& a) { return std::make_unique<replyScreen>(a); }
std::unique_ptr<Screen> NewTypedScreen(App& a) { return std::make_unique<typedScreen>(a); }
std::unique_ptr<Screen> NewSketchScreen(App& a) { return std::make_unique<sketchScreen>(a); }
std::unique_ptr<Screen> NewConfirmScreen(App& a) { return std::make_unique<confirmScreen>(a); }
std::unique_ptr<Screen> NewAccountsScreen(App& a) { return std::make_unique<accountScreen>(a); }
std::unique_ptr<Screen> NewFieldScreen(App& a) { return std::make_unique<fieldScreen>(a); }
std::unique_ptr<Screen> NewSignInScreen(App& a) { return std::make_unique<accountScreen>(a); }

}  // namespace app
