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
  while (n_ != 0) idle_.Wait(&m_);
}

void taskCount::done() {
  absl::MutexLock lock(&m_);
  if (--n_ == 0) idle_.SignalAll();
}

bool taskCount::Go(const std::shared_ptr<taskCount>& wg, std::function<void()> fn) {
  {
    absl::MutexLock lock(&wg->m_);
    // The count rises before the thread exists, so a Wait called right after Go already sees the
    // task.
    wg->n_++;
  }
  try {
    // The lambda holds its own share of wg, so the counter outlives the caller until done runs.
    std::thread([wg, fn = std::move(fn)] {
      fn();
      wg->done();
    }).detach();
  } catch (const std::system_error&) {
    // No thread was made, so the count taken above is given back and fn never runs.
    wg->done();
    return false;
  }
  return true;
}

bool latestWriter::Put(std::string text) {
  absl::MutexLock lock(&m_);
  pending_ = std::move(text);
  if (busy_) return false;
  busy_ = true;
  return true;
}

std::optional<std::string> latestWriter::Next() {
  absl::MutexLock lock(&m_);
  std::optional<std::string> text;
  // Swapping empties pending_, so each text is handed out once.
  text.swap(pending_);
  // This check shares m_ with Put, so a text put concurrently is either returned here or finds
  // busy_ false and starts a new writer.
  if (!text) {
    busy_ = false;
    idle_.SignalAll();
  }
  return text;
}

void latestWriter::Wait() {
  absl::MutexLock lock(&m_);
  while (busy_) idle_.Wait(&m_);
}

bool latestWriter::WhileIdle(const std::function<void()>& fn) {
  absl::MutexLock lock(&m_);
  if (busy_) return false;
  // fn runs holding m_, so a concurrent Put blocks until it returns.
  fn();
  return true;
}

}  // namespace app
