// The multipart splitter (RFC 2046): the parts of a multipart body between its boundary lines,
// each with its own header and its body left encoded.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "mailmsg/message.h"

namespace mailmsg {

struct Part {
  Fields header;
  std::string_view body;  // points into the multipart body, transfer encoding untouched
};

class Multipart {
 public:
  Multipart(std::string_view body, std::string_view boundary);

  // Next returns the next part, nothing after the closing boundary line, or an error when no
  // boundary line is found. A missing closing line ends the last part at the end of the body; a
  // part that does not open with a header is all body.
  base::Result<std::optional<Part>> Next();

 private:
  // findDelimiter finds the next boundary line at or after from: the offset where its line
  // begins (its line end before it included) and where the line after it starts.
  bool findDelimiter(size_t from, size_t& lineStart, size_t& afterLine, bool& closing) const;

  std::string_view body_;
  std::string delimiter_;  // "--" and the boundary
  size_t pos_ = 0;         // start of the next part's header
  bool started_ = false;
  bool done_ = false;
};

}  // namespace mailmsg
