// Pictures of any content through the codec with its limits (JPEG, PNG, GIF, WebP): shrunk to
// the stored size and to a small one, and at full size when the header says it is small. A
// decode never crashes, and what it gives has sound dimensions.
#include <cstdint>
#include <string_view>

#include "mailmsg/picture.h"
#include "store/codec.h"

namespace {

void check(const std::optional<base::Image>& img) {
  if (!img) return;
  if (img->width <= 0 || img->height <= 0 ||
      img->pix.size() < static_cast<size_t>(img->stride) * static_cast<size_t>(img->height))
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const base::Context bg = base::Context::Background();
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  check(store::decodePicture(bg, in, 1360, 1400));
  check(store::decodePicture(bg, in, 64, 64));
  auto info = mailmsg::ReadPictureHeader(in);
  if (info && static_cast<int64_t>(info->Width) * info->Height <= 1'000'000) check(store::decodePicture(bg, in, 0, 0));
  return 0;
}
