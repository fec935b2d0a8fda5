// Any bytes as an HTML body (and as plain text): the converters must not crash, leak or grow
// without bound, and what they return must keep its promises.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mailmsg/blocks.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

bool oneLine(std::string_view t) {
  return t.find('\n') == t.npos && !t.starts_with(' ') &&
         !t.ends_with(' ') && t.find("  ") == t.npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  size_t pictures = 0;
  for (const article::Block& b : mailmsg::FromHTML(in)) {
    check(!b.Heading && b.Text.find('\n') == b.Text.npos && b.Text.find('\0') == b.Text.npos);
    if (b.Image.empty()) {
      check(!b.Text.empty());
    } else {
      ++pictures;
      std::string low = b.Image.substr(0, 8);
      for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      check(b.Image.starts_with("cid:") || low.starts_with("http://") || low.starts_with("https://"));
    }
  }
  check(pictures <= 8);
  auto links = mailmsg::PDFLinks(in);
  check(links.size() <= 4);
  // One parse for both must give what the two separate ones give.
  mailmsg::htmlResult both = mailmsg::ReadHTML(in, true, SIZE_MAX);
  check(both.blocks == mailmsg::FromHTML(in) && both.links == links);
  for (const mailmsg::Link& l : links) check(!l.Text.empty() && !l.URL.empty());
  for (const std::string& p : mailmsg::Paragraphs(in)) check(!p.empty() && oneLine(p));
  return 0;
}
