// Trying the outbox again while replies wait: a tablet that lost its network gets it back without
// telling us, so a timer passes over the outbox after growing pauses (a minute at first, then
// less and less often), and stops once nothing waits. It only ever starts passes the way a check
// does, so the outbox's own lock still keeps two passes from sending one reply twice.
#include <algorithm>

#include "absl/time/clock.h"
#include "app/app.h"

namespace app {

void App::retryLater(const base::Context& ctx) {
  if (retry.running || retry.held || !cfg.Deliver || waitingNote(outbox).empty()) return;
  retry.running = true;
  const uint64_t gen = retry.gen;
  if (!spawn([this, ctx, gen] { retryLoop(ctx, gen); })) retry.running = false;
}

void App::stopRetry() {
  retry.gen++;
  retry.running = false;
  retry.wake.SignalAll();
}

void App::retryLoop(const base::Context& ctx, uint64_t gen) {
  absl::MutexLock lock(&mu);
  for (size_t step = 0;; step++) {
    const absl::Duration pause = cfg.Retry[std::min(step, cfg.Retry.size() - 1)];
    const absl::Time until = absl::Now() + pause;
    // The pause is slept out unless the timer is stopped; a wake-up without a stop waits on.
    while (retry.gen == gen) {
      if (retry.wake.WaitWithDeadline(&mu, until)) break;  // the pause is over
    }
    if (retry.gen != gen) return;  // stopped: whoever stopped it owns the flag now
    if (ctx.Cancelled() || waitingNote(outbox).empty()) break;
    const std::string dir = outboxDir();
    const std::vector<imap::Account> accounts = cfg.Accounts;
    const Deliverer deliver = cfg.Deliver;
    const SentHolds inSent = cfg.InSent;
    mu.Unlock();
    delivered d = deliverKept(ctx, dir, accounts, deliver, inSent);
    mu.Lock();
    flushed(d);  // what the pass did counts even when the timer was stopped meanwhile
    if (retry.gen != gen) return;
    redrawOutboxState();
    if (waitingNote(outbox).empty()) break;
  }
  retry.running = false;
}

}  // namespace app
