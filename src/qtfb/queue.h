// Queues and a one-shot signal that the display-server reader fills and the input loop waits on.
// Each exposes a descriptor that polls readable while something waits, so one poll() can watch
// the display server, the exit button and SIGTERM together.
#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"

namespace qtfb {

// waitReadable polls fd for up to timeout; true when it became readable.
bool waitReadable(int fd, std::chrono::milliseconds timeout);

// Signal is closed once and stays closed; its descriptor stays readable from then on.
class Signal {
 public:
  Signal() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~Signal() {
    if (fd_ >= 0) close(fd_);
  }
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  // Close returns true only for the call that closed it.
  bool Close() {
    absl::MutexLock lock(&mu_);
    if (closed_) return false;
    closed_ = true;
    uint64_t one = 1;
    if (fd_ >= 0) (void)!write(fd_, &one, sizeof one);
    closing_.SignalAll();
    return true;
  }
  bool Closed() const {
    absl::MutexLock lock(&mu_);
    return closed_;
  }
  // Wait returns true when the signal closed within the timeout.
  bool Wait(std::chrono::milliseconds timeout) const {
    absl::MutexLock lock(&mu_);
    const absl::Time end = absl::Now() + absl::FromChrono(timeout);
    while (!closed_ && !closing_.WaitWithDeadline(&mu_, end)) {
    }
    return closed_;
  }
  int Fd() const { return fd_; }

 private:
  mutable absl::Mutex mu_;
  mutable absl::CondVar closing_;  // signalled when closed_ becomes true
  bool closed_ ABSL_GUARDED_BY(mu_) = false;
  int fd_;
};

// Queue is bounded and never blocks its producer. Its descriptor is an eventfd in semaphore mode
// whose count always equals the number of waiting items.
template <class T>
class Queue {
 public:
  explicit Queue(size_t capacity)
      : cap_(capacity), fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK | EFD_SEMAPHORE)) {}
  ~Queue() {
    if (fd_ >= 0) close(fd_);
  }
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;

  // Offer adds v when there is room; false when the queue is full and v was dropped.
  bool Offer(const T& v) {
    absl::MutexLock lock(&mu_);
    if (items_.size() >= cap_) return false;
    items_.push_back(v);
    bump(1);
    return true;
  }
  // OfferWith adds v when there is room. When the queue is full it calls admit(items, v) with the
  // queue locked: admit may merge waiting items to make room, and says whether v goes in even so
  // (beyond the capacity if no room was made). False when v was dropped.
  template <class Admit>
  bool OfferWith(const T& v, Admit&& admit) {
    absl::MutexLock lock(&mu_);
    size_t before = items_.size();
    bool add = before < cap_ || admit(items_, v);
    if (add) items_.push_back(v);
    for (size_t n = before; n > items_.size(); n--) bump(-1);
    for (size_t n = before; n < items_.size(); n++) bump(1);
    return add;
  }
  // OfferNewest adds v, throwing away the oldest waiting item when the queue is full, so the
  // queue always ends holding the newest items.
  void OfferNewest(const T& v) {
    absl::MutexLock lock(&mu_);
    if (cap_ == 0) return;
    if (items_.size() >= cap_) {
      items_.pop_front();
      bump(-1);
    }
    items_.push_back(v);
    bump(1);
  }
  std::optional<T> TryPop() {
    absl::MutexLock lock(&mu_);
    if (items_.empty()) return std::nullopt;
    T v = items_.front();
    items_.pop_front();
    bump(-1);
    return v;
  }
  // Pop waits up to timeout for an item.
  std::optional<T> Pop(std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (auto v = TryPop()) return v;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !waitReadable(fd_, left)) return TryPop();
    }
  }
  size_t Size() const {
    absl::MutexLock lock(&mu_);
    return items_.size();
  }
  size_t Capacity() const { return cap_; }
  int Fd() const { return fd_; }

 private:
  // bump keeps the eventfd's count equal to the queue length.
  void bump(int delta) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu_) {
    if (fd_ < 0) return;
    uint64_t v = 1;
    if (delta > 0) {
      (void)!write(fd_, &v, sizeof v);
    } else {
      (void)!read(fd_, &v, sizeof v);
    }
  }

  mutable absl::Mutex mu_;
  std::deque<T> items_ ABSL_GUARDED_BY(mu_);
  size_t cap_;
  int fd_;
};

}  // namespace qtfb
