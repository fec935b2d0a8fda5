// Background tasks on detached threads, counted while they run.
#include "app/tasks.h"

#include <system_error>
#include <thread>

namespace app {

int taskCount::Running() {
  std::lock_guard lock(m_);
  return n_;
}

void taskCount::Wait() {
  std::unique_lock lock(m_);
  cv_.wait(lock, [this] { return n_ == 0; });
}

void taskCount::done() {
  std::lock_guard lock(m_);
  n_--;
  cv_.notify_all();
}

bool taskCount::Go(const std::shared_ptr<taskCount>& wg, std::function<void()> fn) {
  {
    std::lock_guard lock(wg->m_);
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
