// The shell: the screen objects by mode, the one showing, and the input loop's handlers, which
// take the application lock, hand the gesture to the screen showing, and run what the screen
// left for after the lock (a mail check, the end of the program).
#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/screen.h"

namespace app {

int rotatedPage(int page, int oldCount, int newCount) {
  int c = std::max(oldCount, 1);
  // The small addend keeps an exact fraction such as 7 * 6 / 7 from landing one page short.
  int p = static_cast<int>(std::floor(static_cast<double>(newCount) * page / c + 0.01));
  return std::max(0, std::min(p, newCount - 1));
}

void Screen::multiTap() { a.back(); }

void App::registerScreens() {
  add(Mode::Inbox, NewInboxScreen(*this));
  add(Mode::Msg, NewMessageScreen(*this));
  add(Mode::Labels, NewLabelsScreen(*this));
  add(Mode::Save, NewSaveScreen(*this));
  add(Mode::Reply, NewReplyChoiceScreen(*this));
  add(Mode::Canned, NewCannedScreen(*this));
  add(Mode::Type, NewTypedScreen(*this));
  add(Mode::Draw, NewSketchScreen(*this));
  add(Mode::Confirm, NewConfirmScreen(*this));
  add(Mode::Accounts, NewAccountsScreen(*this));
  // The add-account steps share their drawing and keyboard; each step is its own object.
  add(Mode::AddEmail, NewFieldScreen(*this));
  add(Mode::AddServer, NewFieldScreen(*this));
  add(Mode::AddSend, NewFieldScreen(*this));
  add(Mode::AddPass, NewFieldScreen(*this));
  add(Mode::RenameTab, NewFieldScreen(*this));
  add(Mode::SignIn, NewSignInScreen(*this));
  add(Mode::Settings, NewSettingsScreen(*this));
  add(Mode::To, NewRecipientScreen(*this));
  add(Mode::Subject, NewSubjectScreen(*this));
}

void App::add(Mode m, std::unique_ptr<Screen> s) { screens_[static_cast<size_t>(m)] = std::move(s); }

Screen& App::screen() const { return screenOf(mode_); }

Screen& App::screenOf(Mode m) const {
  const auto& s = screens_[static_cast<size_t>(m)];
  // Every mode has its screen (registerScreens); the inbox stands in should one be missing.
  return s ? *s : *screens_[static_cast<size_t>(Mode::Inbox)];
}

void App::setMode(Mode m) { mode_ = m; }

void App::draw() {
  Screen& s = screen();
  s.held();
  s.draw();
}

void App::page(int delta) {
  Screen& s = screen();
  s.held();
  s.page(delta);
}

void App::flip(int& at, int count, int delta) {
  int p = at + delta;
  if (p < 0 || p >= count) return;
  at = p;
  draw();
  turned();
}

void App::later(std::function<void()> fn) { after_.push_back(std::move(fn)); }

void App::unlockAndRun() {
  std::vector<std::function<void()>> run;
  run.swap(after_);
  mu.Unlock();
  for (auto& fn : run) fn();
}

void App::Tap(const base::Context& ctx, int x, int y) {
  mu.Lock();
  Screen& s = screen();
  s.held();
  s.tap(ctx, x, y);
  unlockAndRun();
}

void App::Swipe(int dx) {
  mu.Lock();
  Screen& s = screen();
  s.held();
  s.swipe(dx);
  unlockAndRun();
}

void App::MultiTap() {
  mu.Lock();
  Screen& s = screen();
  s.held();
  s.multiTap();
  unlockAndRun();
}

void App::Rotate(const std::function<void()>& rotate) {
  absl::MutexLock lock(&mu);
  if (rotate) rotate();
  r.Reset();
  // The presenter starts afresh: nothing drawn before is known to be on the panel.
  rp.kbShown = 0;
  // The open message is laid out again for the new geometry whichever of its screens shows.
  if (doc && mkDoc) {
    int old = doc->Pages();
    doc = mkDoc();
    docPage = rotatedPage(docPage, old, doc->Pages());
  }
  Screen& s = screen();
  s.held();
  s.rotated();
  draw();
  if (d) d->DeepRefresh();
}

bool App::KeyAt(int x, int y) {
  absl::MutexLock lock(&mu);
  Screen& s = screen();
  s.held();
  // A touch-down on a key types at once instead of waiting for the finger to lift.
  return s.keyAt(x, y);
}

void App::Hold(int x, int y) {
  mu.Lock();
  Screen& s = screen();
  s.held();
  s.hold(x, y);
  unlockAndRun();
}

bool App::Drawing() {
  absl::MutexLock lock(&mu);
  Screen& s = screen();
  s.held();
  return s.takesPen();
}

void App::Pen(const base::Context& ctx, ui::PenPhase phase, int x, int y) {
  mu.Lock();
  Screen& s = screen();
  s.held();
  s.pen(ctx, phase, x, y);
  unlockAndRun();
}

}  // namespace app
