#include "base/context.h"

#include <map>
#include <vector>

#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"

namespace base {

struct Context::State {
  absl::Mutex mu;
  absl::CondVar cancel;  // signalled when cancelled becomes true
  bool cancelled ABSL_GUARDED_BY(mu) = false;
  std::optional<TimePoint> deadline ABSL_GUARDED_BY(mu);
  uint64_t nextID ABSL_GUARDED_BY(mu) = 1;
  std::map<uint64_t, std::function<void()>> callbacks ABSL_GUARDED_BY(mu);
  std::vector<std::weak_ptr<State>> children ABSL_GUARDED_BY(mu);
};

namespace {

void cancelState(const std::shared_ptr<Context::State>& s) {
  std::map<uint64_t, std::function<void()>> callbacks;
  std::vector<std::weak_ptr<Context::State>> children;
  {
    absl::MutexLock lock(&s->mu);
    if (s->cancelled) return;
    s->cancelled = true;
    callbacks.swap(s->callbacks);
    children.swap(s->children);
    s->cancel.SignalAll();
  }
  // Callbacks run outside the lock so they may touch the context themselves.
  for (auto& [id, fn] : callbacks) fn();
  for (auto& w : children) {
    if (auto c = w.lock()) cancelState(c);
  }
}

}  // namespace

Error CancelledError() { return Error{"context canceled", ErrorKind::Cancelled}; }
Error TimeoutError() { return Error{"i/o timeout", ErrorKind::TimedOut}; }

Context Context::Background() { return Context(std::make_shared<State>()); }

Context Context::Child(std::optional<TimePoint> deadline) const {
  auto child = std::make_shared<State>();
  // The child is not yet shared, but its fields are read under its lock later; a parent is locked
  // before its child, never the other way round.
  absl::MutexLock parent(&state_->mu);
  absl::MutexLock own(&child->mu);
  child->deadline = state_->deadline;
  if (deadline && (!child->deadline || *deadline < *child->deadline)) child->deadline = deadline;
  child->cancelled = state_->cancelled;
  if (!child->cancelled) {
    // Drop links to children that are gone so a long-lived parent does not grow.
    std::erase_if(state_->children, [](auto& w) { return w.expired(); });
    state_->children.push_back(child);
  }
  return Context(child);
}

Context Context::WithCancel() const { return Child(std::nullopt); }
Context Context::WithTimeout(Duration d) const { return Child(Clock::now() + d); }
Context Context::WithDeadline(TimePoint t) const { return Child(t); }

void Context::Cancel() const { cancelState(state_); }

bool Context::Cancelled() const {
  absl::MutexLock lock(&state_->mu);
  return state_->cancelled;
}

bool Context::Done() const { return Err().has_value(); }

std::optional<Error> Context::Err() const {
  absl::MutexLock lock(&state_->mu);
  if (state_->cancelled) return CancelledError();
  if (state_->deadline && Clock::now() >= *state_->deadline) return TimeoutError();
  return std::nullopt;
}

std::optional<TimePoint> Context::Deadline() const {
  absl::MutexLock lock(&state_->mu);
  return state_->deadline;
}

uint64_t Context::OnCancel(std::function<void()> fn) const {
  {
    absl::MutexLock lock(&state_->mu);
    if (!state_->cancelled) {
      uint64_t id = state_->nextID++;
      state_->callbacks.emplace(id, std::move(fn));
      return id;
    }
  }
  fn();
  return 0;
}

void Context::RemoveOnCancel(uint64_t id) const {
  absl::MutexLock lock(&state_->mu);
  state_->callbacks.erase(id);
}

bool Context::Sleep(Duration d) const {
  State& s = *state_;
  absl::MutexLock lock(&s.mu);
  TimePoint until = Clock::now() + d;
  if (s.deadline && *s.deadline < until) until = *s.deadline;
  // A cancel wakes the wait; the time limit ends it otherwise.
  const absl::Time end = absl::Now() + absl::FromChrono(until - Clock::now());
  while (!s.cancelled && !s.cancel.WaitWithDeadline(&s.mu, end)) {
  }
  if (s.cancelled) return true;
  return s.deadline && Clock::now() >= *s.deadline;
}

}  // namespace base
