// The mail check while the program is open: a thread that sleeps until the next check is due,
// counted from the last check of any kind, and then starts one through the ordinary check. It
// gives way while a check runs and while the user types or draws, so a check never slows the
// keyboard or the pen.
#include "app/app.h"

namespace app {

namespace {

using steady = std::chrono::steady_clock;

// Screens on which the user types or writes: a check waits until they are left.
bool typing(Mode m) {
  return m == Mode::Type || m == Mode::Draw || m == Mode::AddEmail || m == Mode::AddServer ||
         m == Mode::AddSend || m == Mode::AddPass || m == Mode::RenameTab;
}

}  // namespace

std::optional<steady::duration> App::periodicDue() const {
  if (prefs.CheckEvery <= 0 || !cfg.Fetch || cfg.Accounts.empty()) return std::nullopt;
  const auto every = std::chrono::duration_cast<steady::duration>(
      absl::ToChronoNanoseconds(cfg.CheckMinute * prefs.CheckEvery));
  steady::time_point due = std::max(lastCheck + every, holdUntil);
  return std::max(due - steady::now(), steady::duration::zero());
}

void App::pokePeriodic() {
  {
    std::lock_guard g(tickMu_);
    tickPoke_ = true;
  }
  tickCv_.notify_all();
}

void App::periodicCheck(const base::Context& ctx) {
  mu.Lock();
  std::optional<steady::duration> due = periodicDue();
  if (!due || *due > steady::duration::zero()) {
    mu.Unlock();
    return;
  }
  if (loading || typing(mode_)) {
    // Tried again a minute on; a check that is running counts as the last one, as it started.
    holdUntil = steady::now() +
                std::chrono::duration_cast<steady::duration>(absl::ToChronoNanoseconds(cfg.CheckMinute));
    mu.Unlock();
    return;
  }
  // Under the same hold of the lock as the test above, so no keyboard opens in between.
  startCheck(ctx);
}

void App::startPeriodic(const base::Context& ctx) {
  if (ticker_.joinable()) return;
  try {
    ticker_ = std::jthread([this, ctx](std::stop_token stop) {
      while (!stop.stop_requested() && !ctx.Done()) {
        std::optional<steady::duration> due;
        {
          absl::MutexLock g(&mu);
          due = periodicDue();
        }
        std::unique_lock t(tickMu_);
        auto poked = [this] { return tickPoke_; };
        bool woken = due ? tickCv_.wait_for(t, stop, *due, poked) : tickCv_.wait(t, stop, poked);
        tickPoke_ = false;
        t.unlock();
        // Woken by a change of the settings: the time to wait is worked out again.
        if (woken || stop.stop_requested()) continue;
        periodicCheck(ctx);
      }
    });
  } catch (const std::system_error&) {
    // No thread to be had: mail is then checked at start and on REFRESH only.
  }
}

}  // namespace app
