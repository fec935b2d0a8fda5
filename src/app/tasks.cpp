// Background tasks on detached threads, counted while they run.
#include "app/tasks.h"

#include <system_error>
#include <thread>

namespace app {

int taskCount::Running() {
  absl::MutexLock lock(&m_);
  return n_;
}

void taskCount::Wait() {
  absl::MutexLock lock(&m_);
  const auto idle = [this]() ABSL_EXCLUSIVE_LOCKS_REQUIRED(m_) { return n_ == 0; };
  m_.Await(absl::Condition(&idle));
}

void taskCount::done() {
  absl::MutexLock lock(&m_);
  n_--;
}

bool taskCount::Go(const std::shared_ptr<taskCount>& wg, std::function<void()> fn) {
  {
    absl::MutexLock lock(&wg->m_);
    wg->n_++;
  }
  try {
    std::thread([wg, fn = std::move(fn)] {
      fn();
      wg->done();
    }).detach();
  } catch (const std::system_error&) {
    wg->done();
    return false;
  }
  return true;
}

}  // namespace app
