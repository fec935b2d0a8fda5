// Fuzz target: whole messages through Parse, which must neither crash nor outgrow its limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mailmsg/mailmsg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view raw(reinterpret_cast<const char*>(data), size);
  auto parsed = mailmsg::Parse(raw);
  if (!parsed) return 0;
  if (parsed->Images.size() > mailmsg::kMaxImages || parsed->Files.size() > mailmsg::kMaxFiles) {
    std::abort();
  }
  size_t text = 0;
  for (const auto& b : parsed->Blocks) text += b.Text.size();
  // The budget, plus the closing notice that may take the last block's place.
  if (text > mailmsg::kMaxBlockBytes + mailmsg::kTooLong.size()) std::abort();
  for (const auto& f : parsed->Files) {
    if (!f.Data.starts_with("%PDF-") || f.Data.size() > mailmsg::kMaxFileBytes) std::abort();
  }
  return 0;
}
