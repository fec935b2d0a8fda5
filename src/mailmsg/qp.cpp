#include "mailmsg/qp.h"

#include <cstring>

#include "base/text.h"

namespace mailmsg {
namespace {

// decodeLine decodes one line without its line end; it tells whether the line ended in a soft
// break, which means no line end is written after it.
bool decodeLine(std::string_view line, std::string& out, size_t limit) {
  size_t n = line.size();
  while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\t')) --n;
  line = line.substr(0, n);
  bool soft = !line.empty() && line.back() == '=';
  if (soft) line.remove_suffix(1);
  size_t i = 0;
  while (i < line.size() && out.size() < limit) {
    const char* eq = static_cast<const char*>(std::memchr(line.data() + i, '=', line.size() - i));
    size_t stop = eq ? static_cast<size_t>(eq - line.data()) : line.size();
    size_t take = std::min(stop - i, limit - out.size());
    out.append(line.substr(i, take));
    i += take;
    if (i != stop || !eq || out.size() >= limit) continue;
    int hi = i + 1 < line.size() ? base::HexDigit(line[i + 1]) : -1;
    int lo = i + 2 < line.size() ? base::HexDigit(line[i + 2]) : -1;
    if (hi >= 0 && lo >= 0) {
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 3;
    } else {
      out.push_back('=');
      ++i;
    }
  }
  return soft;
}

}  // namespace

void DecodeQuotedPrintable(std::string_view in, std::string& out, size_t limit) {
  while (!in.empty() && out.size() < limit) {
    const char* nl = static_cast<const char*>(std::memchr(in.data(), '\n', in.size()));
    size_t len = nl ? static_cast<size_t>(nl - in.data()) : in.size();
    std::string_view line = in.substr(0, len);
    bool crlf = !line.empty() && line.back() == '\r';
    if (crlf) line.remove_suffix(1);
    bool soft = decodeLine(line, out, limit);
    in.remove_prefix(nl ? len + 1 : len);
    if (nl && !soft && out.size() < limit) {
      // Line ends are written as they came, so the text's own style survives.
      if (crlf) out.push_back('\r');
      if (out.size() < limit) out.push_back('\n');
    }
  }
}

}  // namespace mailmsg
