// Background tasks: network work runs on plain threads outside the application lock. Each task
// is counted while it runs; the program never waits for them, tests do.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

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
  std::mutex m_;
  std::condition_variable cv_;
  int n_ = 0;
};

}  // namespace app
