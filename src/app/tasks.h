// Background tasks: network work runs on plain threads outside the application lock. Each task
// is counted while it runs; the program never waits for them, tests do. Files rewritten whole
// again and again (mail.json) go through one writer that keeps their order.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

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

// latestWriter hands texts to one writer task in order: a text put while another is being written
// waits, replacing any that still waits, so the newest is written last and none after a newer one.
class latestWriter {
 public:
  // Queues text. True when no writer runs: the caller starts one, which calls Next until it
  // gives nothing.
  bool Put(std::string text);
  // The text to write next; nothing when none waits, which ends the writer.
  std::optional<std::string> Next();
  // Blocks until nothing waits and nothing is being written.
  void Wait();
  // Runs fn while no write is under way, none starting meanwhile; false (fn not run) when one is.
  bool WhileIdle(const std::function<void()>& fn);

 private:
  absl::Mutex m_;
  absl::CondVar idle_;  // signalled when the writer ends
  std::optional<std::string> pending_ ABSL_GUARDED_BY(m_);
  bool busy_ ABSL_GUARDED_BY(m_) = false;  // a writer runs: from Put's true to Next's nothing
};

}  // namespace app
