// What each gesture means on the screen that is showing: taps, swipes, multi-finger taps,
// rotations and the pen. Every handler takes the application lock for its whole run, except
// where it must let go first to start a mail check or to end the program.
#include <algorithm>
#include <cmath>

#include "app/app.h"

namespace app {

namespace {

// Below the article's buttons, taps turn pages; above it, they belong to the header.
constexpr int kHeaderBand = 190;

}  // namespace

int rotatedPage(int page, int oldCount, int newCount) {
  int c = std::max(oldCount, 1);
  // The small addend keeps an exact fraction such as 7 * 6 / 7 from landing one page short.
  int p = static_cast<int>(std::floor(static_cast<double>(newCount) * page / c + 0.01));
  return std::max(0, std::min(p, newCount - 1));
}

void App::Tap(const base::Context& ctx, int x, int y) {
  std::unique_lock lock(mu);
  if (mode_ == Mode::Msg) {
    tapMsg(x, y);
  } else if (mode_ == Mode::Save) {
    tapSave(ctx, x, y);
  } else if (IsReplyMode(mode_)) {
    tapReply(ctx, x, y);
  } else if (IsAccountMode(mode_)) {
    tapAccounts(ctx, x, y);
  } else if (mode_ == Mode::Labels) {
    tapLabels(lock, ctx, x, y);
  } else if (sel.on) {
    tapSelecting(ctx, x, y);
  } else {
    tapInbox(lock, ctx, x, y);
  }
}

void App::tapMsg(int x, int y) {
  const ui::Geometry& g = ui::Geom();
  if (doc && doc->Reply && g.REPLY.In(x, y)) {
    startReply();
  } else if (doc && doc->Save && g.SAVE.In(x, y)) {
    setMode(Mode::Save);
    draw();
    turned();
  } else if (g.BACK.In(x, y)) {
    back();
  } else if (y < kHeaderBand) {
    if (x < g.W / 2) back();
  } else {
    page(x < g.W / 3 ? -1 : +1);
  }
}

void App::tapLabels(std::unique_lock<std::mutex>& lock, const base::Context& ctx, int x, int y) {
  if (labLay.Back.In(x, y)) {
    back();
  } else if (labLay.Prev.In(x, y)) {
    page(-1);
  } else if (labLay.Next.In(x, y)) {
    page(+1);
  } else if (chooseBox(x, y)) {
    // Nothing is cached for the chosen mailbox: fetch it. The check takes the lock itself.
    lock.unlock();
    Refresh(ctx);
  }
}

void App::tapSelecting(const base::Context& ctx, int x, int y) {
  if (lay.Cancel.In(x, y)) {
    if (!sel.busy) {
      sel = selection{};
      draw();
    }
  } else if (lay.Delete.In(x, y)) {
    tapDelete(ctx);
  } else if (!sel.busy) {
    for (size_t i = 0; i < lay.Rows.size() && i < lay.Index.size(); i++) {
      if (lay.Rows[i].In(x, y)) {
        toggle(lay.Index[i]);
        return;
      }
    }
  }
}

void App::tapInbox(std::unique_lock<std::mutex>& lock, const base::Context& ctx, int x, int y) {
  (void)ctx;
  if (lay.Select.In(x, y)) {
    status.clear();
    sel = selection{.on = true};
    draw();
  } else if (lay.Exit.In(x, y)) {
    auto onExit = cfg.OnExit;
    lock.unlock();
    if (onExit) onExit();
  } else if (lay.Refresh.In(x, y)) {
    lock.unlock();
    Refresh(ctx);  // takes the lock itself
  } else if (lay.Prev.In(x, y)) {
    page(-1);
  } else if (lay.Next.In(x, y)) {
    page(+1);
  } else if (lay.Box.In(x, y)) {
    setMode(Mode::Labels);
    labPage = 0;
    draw();
    turned();
  } else if (lay.Accounts.In(x, y)) {
    ac.note.clear();
    openAccounts();
    if (cfg.Accounts.empty()) startAdd();
  } else {
    for (size_t i = 0; i < lay.Tabs.size(); i++) {
      if (!lay.Tabs[i].In(x, y)) continue;
      if (static_cast<int>(i) != tab) {
        tab = static_cast<int>(i);
        draw();
        turned();
      }
      return;
    }
    for (size_t i = 0; i < lay.Rows.size() && i < lay.Index.size(); i++) {
      if (lay.Rows[i].In(x, y)) {
        open(lay.Index[i]);
        return;
      }
    }
  }
}

void App::Swipe(int dx) {
  std::lock_guard lock(mu);
  if (mode_ != Mode::Msg && mode_ != Mode::Labels && mode_ != Mode::Inbox) return;
  page(dx < 0 ? +1 : -1);
}

void App::MultiTap() {
  std::lock_guard lock(mu);
  if (IsReplyMode(mode_)) {
    if (rp.busy) return;
    fast(false);
    setMode(Mode::Msg);
    draw();
  } else if (mode_ == Mode::Save) {
    setMode(Mode::Msg);
    draw();
  } else if (IsAccountMode(mode_)) {
    if (ac.busy) return;
    abandonSignIn();
    fast(false);
    back();
  } else if (mode_ != Mode::Inbox) {
    back();
  } else if (sel.on && !sel.busy) {
    sel = selection{};
    draw();
  }
}

void App::Rotate(const std::function<void()>& rotate) {
  std::lock_guard lock(mu);
  if (rotate) rotate();
  r.Reset();
  rp.kbShown = 0;
  if (doc && mkDoc) {
    int old = doc->Pages();
    doc = mkDoc();
    docPage = rotatedPage(docPage, old, doc->Pages());
  }
  if (mode_ == Mode::Draw) rp.frame.reset();
  draw();
  if (d) d->DeepRefresh();
}

bool App::KeyAt(int x, int y) {
  std::lock_guard lock(mu);
  // A touch-down on a key types at once instead of waiting for the finger to lift.
  return fieldKeyAt(x, y) || (mode_ == Mode::Type && keyAtTyped(x, y));
}

}  // namespace app
