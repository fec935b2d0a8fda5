// Fuzz target: raw header fields through ParseHeader and ParseThread, and the same bytes through
// the header facilities they lean on (addresses, dates, media types, encoded words).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mailmsg/address.h"
#include "mailmsg/date.h"
#include "mailmsg/mailmsg.h"
#include "mailmsg/mediatype.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  mailmsg::HeaderInfo h = mailmsg::ParseHeader(text);
  mailmsg::Thread t = mailmsg::ParseThread(text);
  (void)h;
  (void)t;
  (void)mailmsg::ParseAddressList(text);
  (void)mailmsg::ParseDate(text);
  (void)mailmsg::ParseMediaType(text);
  (void)mailmsg::decode(text);
  return 0;
}
