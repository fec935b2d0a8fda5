#include "base/context.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

namespace base {

struct Context::State {
  std::mutex mu;
  std::condition_variable cv;
  bool cancelled = false;
  std::optional<TimePoint> deadline;
  uint64_t nextID = 1;
  std::map<uint64_t, std::function<void()>> callbacks;
  std::vector<std::weak_ptr<State>> children;
};

namespace {

void cancelState(const std::shared_ptr<Context::State>& s) {
  std::map<uint64_t, std::function<void()>> callbacks;
  std::vector<std::weak_ptr<Context::State>> children;
  {
    std::lock_guard lock(s->mu);
    if (s->cancelled) return;
    s->cancelled = true;
    callbacks.swap(s->callbacks);
    children.swap(s->children);
  }
  s->cv.notify_all();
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
  bool parentCancelled;
  {
    std::lock_guard lock(state_->mu);
    child->deadline = state_->deadline;
    if (deadline && (!child->deadline || *deadline < *child->deadline)) child->deadline = deadline;
    parentCancelled = state_->cancelled;
    if (!parentCancelled) {
      // Drop links to children that are gone so a long-lived parent does not grow.
      std::erase_if(state_->children, [](auto& w) { return w.expired(); });
      state_->children.push_back(child);
    }
  }
  if (parentCancelled) child->cancelled = true;
  return Context(child);
}

Context Context::WithCancel() const { return Child(std::nullopt); }
Context Context::WithTimeout(Duration d) const { return Child(Clock::now() + d); }
Context Context::WithDeadline(TimePoint t) const { return Child(t); }

void Context::Cancel() const { cancelState(state_); }

bool Context::Cancelled() const {
  std::lock_guard lock(state_->mu);
  return state_->cancelled;
}

bool Context::Done() const { return Err().has_value(); }

std::optional<Error> Context::Err() const {
  std::lock_guard lock(state_->mu);
  if (state_->cancelled) return CancelledError();
  if (state_->deadline && Clock::now() >= *state_->deadline) return TimeoutError();
  return std::nullopt;
}

std::optional<TimePoint> Context::Deadline() const {
  std::lock_guard lock(state_->mu);
  return state_->deadline;
}

uint64_t Context::OnCancel(std::function<void()> fn) const {
  {
    std::lock_guard lock(state_->mu);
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
  std::lock_guard lock(state_->mu);
  state_->callbacks.erase(id);
}

bool Context::Sleep(Duration d) const {
  std::unique_lock lock(state_->mu);
  TimePoint until = Clock::now() + d;
  if (state_->deadline && *state_->deadline < until) until = *state_->deadline;
  state_->cv.wait_until(lock, until, [&] { return state_->cancelled; });
  if (state_->cancelled) return true;
  return state_->deadline && Clock::now() >= *state_->deadline;
}

}  // namespace base
