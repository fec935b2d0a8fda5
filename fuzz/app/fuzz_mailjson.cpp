// mail.json of any content: loading never fails or crashes, and what is loaded, written and
// loaded again is written the same way.
#include <cstdint>
#include <string>

#include "app/store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string once = app::encodeSaved(app::decodeSaved(text));
  std::string twice = app::encodeSaved(app::decodeSaved(once));
  if (once != twice) __builtin_trap();
  return 0;
}
