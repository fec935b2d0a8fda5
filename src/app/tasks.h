// Background tasks: network work runs on plain threads outside the application lock. Each task
// is counted while it runs; the program never waits for them, tests do.
#pragma once

#include <functional>
#include <memory>

#include "absl/synchronization/mutex.h"

namespace app {

// taskCount counts running background tasks. A task holds a share of it, so the count outlives
// whatever started the task.
class taskCount {
 public:
  int Running();
  // Blocks until no task runs.
  void Wait();
  // Starts fn on a new detached thread, counted while it runs. Returns false when no thread could
  // be made (fn then never runs).
  static bool Go(const std::shared_ptr<taskCount>& wg, std::function<void()> fn);

 private:
  void done();
  absl::Mutex m_;
  absl::CondVar idle_;  // signalled when n_ drops to 0
  int n_ ABSL_GUARDED_BY(m_) = 0;
};

}  // namespace app
