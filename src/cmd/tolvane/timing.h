// The timing log: timing.log in the data directory, a diagnostic file of what the user waited on
// (taps, screen updates, pen handling), created anew at every start and capped in length.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "absl/synchronization/mutex.h"
#include "ui/ui.h"

namespace tolvane {

class timing {
 public:
  using clock = std::chrono::steady_clock;

  // open creates the file (0600, truncated) and writes the header lines as given. When it cannot
  // be created every method stays a no-op.
  bool open(const std::string& path, const std::string& header);
  void close();

  // line writes one entry after the local time; nothing more once 4000 lines were written.
  void line(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // rect counts one small update; outside a pen window it also logs it.
  void rect(int x0, int y0, int x1, int y1, clock::duration took);
  // pen counts one handled pen position and logs a summary once a second of pen work. now is
  // the time of the call (given by tests).
  void pen(clock::duration took, size_t waiting, clock::time_point now = clock::now());

  ~timing() { close(); }

 private:
  void write(const std::string& entry) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);

  absl::Mutex mu;
  FILE* file ABSL_GUARDED_BY(mu) = nullptr;
  int lines ABSL_GUARDED_BY(mu) = 0;
  int pens ABSL_GUARDED_BY(mu) = 0;
  int updates ABSL_GUARDED_BY(mu) = 0;
  clock::duration penTime ABSL_GUARDED_BY(mu){};
  clock::duration updateTime ABSL_GUARDED_BY(mu){};
  size_t maxWaiting ABSL_GUARDED_BY(mu) = 0;
  clock::time_point windowStart ABSL_GUARDED_BY(mu);
};

// The process-wide timing log.
timing& timingLog();

}  // namespace tolvane
