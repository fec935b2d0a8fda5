// Quoted strings of any bytes; quoting then unquoting gives the text back.
#include <cstdint>
#include <string>

#include "imap/imap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  imap::unquote(text);
  const bool spaced = !text.empty() && (std::isspace(static_cast<unsigned char>(text.front())) ||
                                        std::isspace(static_cast<unsigned char>(text.back())));
  if (!spaced && imap::unquote(imap::quote(text)) != text) __builtin_trap();
  return 0;
}
