// mail.json of any content: loading never fails or crashes, and what is loaded, written and
// loaded again is written the same way, whether the bodies were used in between or not.
#include <cstdint>
#include <string>
#include <string_view>

#include "store/store.h"

namespace {

std::string written(std::string_view text, bool opened) {
  store::saved s = store::decodeSaved(text);
  if (opened)
    for (const auto& [k, b] : s.Boxes)
      for (const store::Msg& m : b.Msgs) (void)m.Blocks.Damaged();  // decodes as an open does
  return store::encodeSaved(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (bool opened : {false, true}) {
    std::string once = written(text, opened);
    if (once != written(once, opened)) __builtin_trap();
  }
  return 0;
}
