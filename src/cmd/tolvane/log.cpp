/*
 * Writes one line to standard error: the local time from strftime, then the vsnprintf text cut to
 * 1023 bytes, then a flush.
 */
#include "cmd/tolvane/log.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace tolvane {

void logf(const char* format, ...) {
  char when[32];
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  strftime(when, sizeof when, "%Y/%m/%d %H:%M:%S ", &local);
  char text[1024];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  std::fprintf(stderr, "%s%s\n", when, text);
  std::fflush(stderr);
}

}  // namespace tolvane
