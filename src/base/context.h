// Context: cancellation and a deadline, handed to every blocking operation. Cancelling a context
// cancels its children and runs the callbacks registered on it (a network stream registers one
// that closes its socket, so a read in progress fails at once).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "base/error.h"

namespace base {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;
using Duration = Clock::duration;

class Context {
 public:
  // A context that is never cancelled and has no deadline.
  static Context Background();

  Context WithCancel() const;
  Context WithTimeout(Duration d) const;
  Context WithDeadline(TimePoint t) const;

  // Cancels this context and every context derived from it. Safe from any thread.
  void Cancel() const;

  bool Cancelled() const;
  // True when cancelled or past the deadline.
  bool Done() const;
  // Why the context is done: Cancelled ("context canceled") or TimedOut ("i/o timeout").
  std::optional<Error> Err() const;
  std::optional<TimePoint> Deadline() const;

  // Runs fn once when the context is cancelled (at once, on this thread, when it already is).
  // Returns an id for RemoveOnCancel.
  uint64_t OnCancel(std::function<void()> fn) const;
  void RemoveOnCancel(uint64_t id) const;

  // Sleeps for d or until the context is done; returns true when it is done.
  bool Sleep(Duration d) const;

  struct State;

 private:
  explicit Context(std::shared_ptr<State> s) : state_(std::move(s)) {}
  Context Child(std::optional<TimePoint> deadline) const;
  std::shared_ptr<State> state_;
};

Error CancelledError();
Error TimeoutError();

}  // namespace base
