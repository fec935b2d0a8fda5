// Mailbox names of any bytes through the modified UTF-7 decoder.
#include <cstdint>
#include <string>

#include "imap/imap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string name(reinterpret_cast<const char*>(data), size);
  std::string out = imap::utf7(name);
  // Without a shift character the name passes through unchanged.
  if (name.find('&') == std::string::npos && out != name) __builtin_trap();
  return 0;
}
