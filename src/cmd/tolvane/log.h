// The few log lines of the program go to standard error, each after the local date and time.
#pragma once

#include <string>

namespace tolvane {

// logf writes one line: "2026/12/15 07:04:05 " followed by the formatted text.
void logf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// quote prints a text in double quotes with backslash escapes (the %q of the log and timing lines).
std::string quote(const std::string& s);

}  // namespace tolvane
