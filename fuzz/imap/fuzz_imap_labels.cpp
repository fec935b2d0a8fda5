// Gmail label lists of any shape.
#include <cstdint>
#include <string>

#include "imap/imap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  for (const std::string& l : imap::labels(text)) {
    if (l.empty() || l.front() == '\\') __builtin_trap();
  }
  // Prefixed so that the same bytes are also read as the inside of a label list that is already
  // open.
  imap::labels("* 1 FETCH (X-GM-LABELS (" + text);
  return 0;
}
