// The few log lines of the program go to standard error, each after the local date and time.
#pragma once

namespace tolvane {

// logf writes one line: "2026/12/15 07:04:05 " followed by the formatted text.
void logf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tolvane
