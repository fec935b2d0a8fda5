// Makes abseil's Mutex and CondVar visible to ThreadSanitizer. Debian builds abseil without
// ThreadSanitizer, so its locking (atomics and futexes inside the shared library) orders nothing
// in the sanitizer's eyes and every access under the lock would be reported as a race. The
// ThreadSanitizer build links this library first, so its definitions of the out-of-line lock
// operations take the place of abseil's: each tells the sanitizer what the real one does (the
// annotations abseil itself makes when built with the sanitizer) and calls the real one. Other
// abseil primitives (Notification, BlockingCounter, Barrier) stay invisible to the sanitizer.
#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

#include <absl/synchronization/mutex.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#define TSAN_ABSL_STR2(x) #x
#define TSAN_ABSL_STR(x) TSAN_ABSL_STR2(x)

namespace {

// The real operation of abseil's library, by its mangled name without the namespaces:
// "5Mutex4LockEv" is absl::<inline namespace>::Mutex::Lock().
template <typename Fn>
Fn real(const char* rest) {
  std::string inner = TSAN_ABSL_STR(ABSL_OPTION_INLINE_NAMESPACE_NAME);
  std::string name = "_ZN4absl" + std::to_string(inner.size()) + inner + rest;
  void* fn = dlsym(RTLD_NEXT, name.c_str());
  if (fn == nullptr) {
    std::fprintf(stderr, "tsan_absl: %s not found in abseil's library\n", name.c_str());
    std::abort();
  }
  return reinterpret_cast<Fn>(fn);
}

// A wait that releases mu and takes it again before it returns.
void beforeWait(absl::Mutex* mu) {
  __tsan_mutex_pre_unlock(mu, 0);
  __tsan_mutex_post_unlock(mu, 0);
}
void afterWait(absl::Mutex* mu) {
  __tsan_mutex_pre_lock(mu, 0);
  __tsan_mutex_post_lock(mu, 0, 0);
}

}  // namespace

namespace absl {
ABSL_NAMESPACE_BEGIN

Mutex::~Mutex() {
  static auto fn = real<void (*)(Mutex*)>("5MutexD2Ev");
  fn(this);
  __tsan_mutex_destroy(this, __tsan_mutex_not_static);
}

void Mutex::Lock() {
  static auto fn = real<void (*)(Mutex*)>("5Mutex4LockEv");
  __tsan_mutex_pre_lock(this, 0);
  fn(this);
  __tsan_mutex_post_lock(this, 0, 0);
}

void Mutex::Unlock() {
  static auto fn = real<void (*)(Mutex*)>("5Mutex6UnlockEv");
  __tsan_mutex_pre_unlock(this, 0);
  fn(this);
  __tsan_mutex_post_unlock(this, 0);
}

bool Mutex::TryLock() {
  static auto fn = real<bool (*)(Mutex*)>("5Mutex7TryLockEv");
  __tsan_mutex_pre_lock(this, __tsan_mutex_try_lock);
  bool locked = fn(this);
  __tsan_mutex_post_lock(this, __tsan_mutex_try_lock | (locked ? 0 : __tsan_mutex_try_lock_failed), 0);
  return locked;
}

void Mutex::ReaderLock() {
  static auto fn = real<void (*)(Mutex*)>("5Mutex10ReaderLockEv");
  __tsan_mutex_pre_lock(this, __tsan_mutex_read_lock);
  fn(this);
  __tsan_mutex_post_lock(this, __tsan_mutex_read_lock, 0);
}

void Mutex::ReaderUnlock() {
  static auto fn = real<void (*)(Mutex*)>("5Mutex12ReaderUnlockEv");
  __tsan_mutex_pre_unlock(this, __tsan_mutex_read_lock);
  fn(this);
  __tsan_mutex_post_unlock(this, __tsan_mutex_read_lock);
}

void Mutex::LockWhen(const Condition& cond) {
  static auto fn = real<void (*)(Mutex*, const Condition&)>("5Mutex8LockWhenERKNS0_9ConditionE");
  __tsan_mutex_pre_lock(this, 0);
  fn(this, cond);
  __tsan_mutex_post_lock(this, 0, 0);
}

void Mutex::Await(const Condition& cond) {
  static auto fn = real<void (*)(Mutex*, const Condition&)>("5Mutex5AwaitERKNS0_9ConditionE");
  beforeWait(this);
  fn(this, cond);
  afterWait(this);
}

bool Mutex::AwaitWithTimeout(const Condition& cond, Duration timeout) {
  static auto fn = real<bool (*)(Mutex*, const Condition&, Duration)>(
      "5Mutex16AwaitWithTimeoutERKNS0_9ConditionENS0_8DurationE");
  beforeWait(this);
  bool met = fn(this, cond, timeout);
  afterWait(this);
  return met;
}

void CondVar::Wait(Mutex* mu) {
  static auto fn = real<void (*)(CondVar*, Mutex*)>("7CondVar4WaitEPNS0_5MutexE");
  beforeWait(mu);
  fn(this, mu);
  afterWait(mu);
}

bool CondVar::WaitWithTimeout(Mutex* mu, Duration timeout) {
  static auto fn = real<bool (*)(CondVar*, Mutex*, Duration)>(
      "7CondVar15WaitWithTimeoutEPNS0_5MutexENS0_8DurationE");
  beforeWait(mu);
  bool timedOut = fn(this, mu, timeout);
  afterWait(mu);
  return timedOut;
}

bool CondVar::WaitWithDeadline(Mutex* mu, Time deadline) {
  static auto fn = real<bool (*)(CondVar*, Mutex*, Time)>(
      "7CondVar16WaitWithDeadlineEPNS0_5MutexENS0_4TimeE");
  beforeWait(mu);
  bool timedOut = fn(this, mu, deadline);
  afterWait(mu);
  return timedOut;
}

ABSL_NAMESPACE_END
}  // namespace absl
