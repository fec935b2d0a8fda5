// A screen of the application as an object: it draws itself and answers the gestures made on
// it. The shell (App) keeps one object of each screen, knows which one is showing and passes it
// every gesture, so no handler asks which screen it is on.
#pragma once

#include <memory>

#include "absl/base/thread_annotations.h"
#include "app/app.h"
#include "base/context.h"
#include "ui/ui.h"

namespace app {

// Screen: every call comes with the application lock held, as each method's annotation says.
// An override repeats its method's annotation: the analysis does not inherit it.
class Screen {
 public:
  explicit Screen(App& a) : a(a) {}
  virtual ~Screen() = default;
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // Tells the analysis that the caller holds this screen's application lock, and checks it. The
  // shell calls its screens with its own lock held, but the analysis cannot see that a screen's
  // application is that shell.
  void held() const ABSL_ASSERT_EXCLUSIVE_LOCK(a.mu) { a.mu.AssertHeld(); }

  // Draws the screen from the application's state and presents it, keeping the layout that
  // taps are tested against.
  virtual void draw() ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) = 0;
  virtual void tap(const base::Context& ctx, int x, int y) ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) = 0;
  // Turns the page of a paged screen by delta; screens without pages ignore it.
  virtual void page(int delta) ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) { (void)delta; }
  // A horizontal swipe of dx pixels: paged screens turn forward on a swipe to the left.
  virtual void swipe(int dx) ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) { page(dx < 0 ? +1 : -1); }
  // A tap with four or more fingers: back, or cancel. By default back to the inbox.
  virtual void multiTap() ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu);
  // The panel was turned and the geometry derived again; the shell redraws afterwards.
  virtual void rotated() ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) {}
  // Whether an on-screen key of a keyboard lies under (x, y).
  virtual bool keyAt(int x, int y) const ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) {
    (void)x, (void)y;
    return false;
  }
  // A key under (x, y) was held: typed at its touch-down, then kept down past the hold time.
  // Typing screens open the accents of a held letter (HoldKey); others ignore it.
  virtual void hold(int x, int y) ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) { (void)x, (void)y; }
  // Whether pen events belong to this screen (handwriting).
  virtual bool takesPen() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) { return false; }
  virtual void pen(const base::Context& ctx, ui::PenPhase phase, int x, int y)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) {
    (void)ctx, (void)phase, (void)x, (void)y;
  }
  // Whether the screen shows or acts on the open message, so it must give way when a check
  // drops that message.
  virtual bool needsMessage() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) { return false; }

 protected:
  App& a;
};

// The screens of the application, one constructor each; the shell registers them by mode.
std::unique_ptr<Screen> NewInboxScreen(App& a);
std::unique_ptr<Screen> NewMessageScreen(App& a);
std::unique_ptr<Screen> NewLabelsScreen(App& a);
std::unique_ptr<Screen> NewSaveScreen(App& a);
std::unique_ptr<Screen> NewReplyChoiceScreen(App& a);
std::unique_ptr<Screen> NewCannedScreen(App& a);
std::unique_ptr<Screen> NewTypedScreen(App& a);
std::unique_ptr<Screen> NewSketchScreen(App& a);
std::unique_ptr<Screen> NewConfirmScreen(App& a);
std::unique_ptr<Screen> NewAccountsScreen(App& a);
std::unique_ptr<Screen> NewFieldScreen(App& a);
std::unique_ptr<Screen> NewSignInScreen(App& a);
std::unique_ptr<Screen> NewSettingsScreen(App& a);
std::unique_ptr<Screen> NewRecipientScreen(App& a);
std::unique_ptr<Screen> NewSubjectScreen(App& a);

}  // namespace app
