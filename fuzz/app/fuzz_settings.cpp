// settings.json of any content: reading never crashes, every value comes out in its range, and
// what is read, written and read again is the same and not damaged.
#include <cstdint>
#include <string>

#include "app/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  app::Settings got = app::DecodeSettings(text, app::Settings{}).settings;
  if (!(got == app::Clamped(got))) __builtin_trap();
  app::loadedSettings again = app::DecodeSettings(app::EncodeSettings(got), app::Settings{});
  if (again.damaged || !(again.settings == got)) __builtin_trap();
  return 0;
}
