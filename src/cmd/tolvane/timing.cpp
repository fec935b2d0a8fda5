/*
 * Writes the process-wide timing log: each entry gets the local time to the millisecond and is
 * flushed at once. All methods take mu and end in write; open resets the counters and must succeed
 * first, or the others do nothing. pen opens a one-second window at its first call, and while that
 * window is open rect only counts updates instead of logging them.
 */
#include "cmd/tolvane/timing.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdarg>
#include <ctime>
#include <vector>

namespace tolvane {

namespace {

constexpr int kMaxLines = 4000;

// ms gives a duration's whole microseconds divided by 1000.
double ms(timing::clock::duration d) {
  // Truncates to whole microseconds first: 1,234,567 ns gives 1234 µs, so 1.234.
  return static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(d).count()) /
         1000;
}

std::string clockText() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  tm local{};
  localtime_r(&tv.tv_sec, &local);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(tv.tv_usec / 1000));
  return buf;
}

std::string vformat(const char* format, va_list ap) {
  va_list copy;
  va_copy(copy, ap);
  // Measures with a copy, since one pass uses up a va_list and ap is needed again below.
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) return "";
  std::vector<char> buf(static_cast<size_t>(n) + 1);
  std::vsnprintf(buf.data(), buf.size(), format, ap);
  return std::string(buf.data(), static_cast<size_t>(n));
}

}  // namespace

timing& timingLog() {
  static timing t;
  return t;
}

bool timing::open(const std::string& path, const std::string& header) {
  absl::MutexLock lock(&mu);
  if (file) std::fclose(file);
  file = nullptr;
  lines = pens = updates = 0;
  // A raw open, since fopen cannot set the 0600 mode or close-on-exec.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  file = fdopen(fd, "w");
  if (!file) {
    ::close(fd);
    return false;
  }
  std::fputs(header.c_str(), file);
  std::fflush(file);
  return true;
}

void timing::close() {
  absl::MutexLock lock(&mu);
  if (file) std::fclose(file);
  file = nullptr;
}

void timing::write(const std::string& entry) {
  // Callers hold mu. The check comes before counting, so entries stop once the count passes
  // kMaxLines.
  if (!file || lines > kMaxLines) return;
  lines++;
  std::string l = clockText() + " " + entry + "\n";
  std::fputs(l.c_str(), file);
  std::fflush(file);
}

void timing::line(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string entry = vformat(format, ap);
  va_end(ap);
  absl::MutexLock lock(&mu);
  write(entry);
}

void timing::rect(int x0, int y0, int x1, int y1, clock::duration took) {
  absl::MutexLock lock(&mu);
  if (!file) return;
  updates++;
  updateTime += took;
  // Inside a pen window updates are only counted, for pen's summary.
  if (pens != 0) return;
  char buf[96];
  std::snprintf(buf, sizeof buf, "small update %dx%d took %.1f ms", x1 - x0, y1 - y0, ms(took));
  write(buf);
}

void timing::pen(clock::duration took, size_t waiting, clock::time_point now) {
  absl::MutexLock lock(&mu);
  if (!file) return;
  if (pens == 0) {
    windowStart = now;
    updates = 0;
    updateTime = {};
  }
  pens++;
  penTime += took;
  maxWaiting = std::max(maxWaiting, waiting);
  auto elapsed = now - windowStart;
  // Example: 500 positions over 1.25 s log 400 positions/s.
  if (elapsed < std::chrono::seconds(1)) return;
  double s = std::chrono::duration<double>(elapsed).count();
  // Guards against dividing by zero when no update came in the window.
  double perUpdate = updates < 1 ? 0 : ms(updateTime) / updates;
  char buf[200];
  std::snprintf(buf, sizeof buf,
                "pen: %d positions/s, %d screen updates/s, %.2f ms per position, %.1f ms per "
                "update, up to %d waiting",
                static_cast<int>(pens / s), static_cast<int>(updates / s), ms(penTime) / pens,
                perUpdate, static_cast<int>(maxWaiting));
  write(buf);
  pens = 0;
  penTime = {};
  maxWaiting = 0;
}

}  // namespace tolvane
