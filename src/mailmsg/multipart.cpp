#include "mailmsg/multipart.h"

#include <algorithm>

namespace mailmsg {

Multipart::Multipart(std::string_view body, std::string_view boundary)
    : body_(body), delimiter_("--" + std::string(boundary)) {}

bool Multipart::findDelimiter(size_t from, size_t& lineStart, size_t& afterLine,
                              bool& closing) const {
  size_t at = from;
  while ((at = body_.find(delimiter_, at)) != std::string_view::npos) {
    size_t found = at;
    at += delimiter_.size();
    if (found != 0 && body_[found - 1] != '\n') continue;  // not at the start of a line
    size_t p = found + delimiter_.size();
    closing = body_.compare(p, 2, "--") == 0;
    if (closing) p += 2;
    // Transport padding: spaces and tabs may follow a boundary before the line end.
    while (p < body_.size() && (body_[p] == ' ' || body_[p] == '\t')) ++p;
    if (p < body_.size() && body_[p] == '\r') ++p;
    if (p < body_.size() && body_[p] != '\n') continue;  // "--boundaryX" is another boundary
    afterLine = p < body_.size() ? p + 1 : p;
    lineStart = found;
    // The line end before a boundary belongs to the boundary, not to the part.
    if (lineStart > 0 && body_[lineStart - 1] == '\n') --lineStart;
    if (lineStart > 0 && body_[lineStart - 1] == '\r') --lineStart;
    return true;
  }
  return false;
}

base::Result<std::optional<Part>> Multipart::Next() {
  if (done_) return std::nullopt;
  if (delimiter_.size() <= 2) {
    done_ = true;
    return base::Fail("multipart: boundary is empty");
  }
  size_t lineStart = 0, after = 0;
  bool closing = false;
  if (!started_) {
    started_ = true;
    if (!findDelimiter(0, lineStart, after, closing)) {
      done_ = true;
      return base::Fail("multipart: no boundary line");
    }
    if (closing) {
      done_ = true;
      return std::nullopt;
    }
    pos_ = after;
  }
  // The part runs to the next boundary line, or to the end when the closing line is missing.
  std::string_view segment = body_.substr(pos_);
  if (findDelimiter(pos_, lineStart, after, closing)) {
    // An empty part puts its boundary line right where the part starts.
    segment = body_.substr(pos_, std::max(lineStart, pos_) - pos_);
    pos_ = after;
    done_ = closing;
  } else {
    done_ = true;
  }
  // A part that opens with text instead of a header is taken as text, header-less, rather than
  // losing it and every part after it.
  std::string_view content = segment;
  auto header = ReadFields(content);
  if (!header) return Part{Fields{}, segment};
  Part part{std::move(*header), content};
  return part;
}

}  // namespace mailmsg
