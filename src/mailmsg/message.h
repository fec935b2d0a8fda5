// The Internet-message reader (RFC 5322): header fields with folded lines joined, looked up by
// name without regard to case, and the body after the blank line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace mailmsg {

struct Field {
  std::string name;   // as written
  std::string value;  // unfolded: continuation lines joined with one space, ends trimmed
};

// Fields is a message header in the order written; a name may occur more than once.
class Fields {
 public:
  // Get returns the first value of the field, ignoring case; empty when it is missing.
  std::string_view Get(std::string_view name) const;
  // Has tells whether the field occurs at all (an empty value counts).
  bool Has(std::string_view name) const;
  // Values returns every value of the field, in order.
  std::vector<std::string_view> Values(std::string_view name) const;
  // Add appends a field and returns its value, which a folded line may still extend.
  std::string& Add(std::string name, std::string value);
  const std::vector<Field>& All() const { return fields_; }
  bool Empty() const { return fields_.empty(); }

 private:
  std::vector<Field> fields_;
};

struct Message {
  Fields header;
  std::string_view body;  // points into the text given to ReadMessage
};

// ReadFields reads header lines from the front of text up to and including the blank line that
// ends them (or the end of the text), leaving text at the body. Lines may end in CR LF or LF.
// The first line that is neither a field nor a continuation starts the body, as if the blank line
// were there: a text that opens with such a line has no fields and is all body.
base::Result<Fields> ReadFields(std::string_view& text);

// ReadMessage reads a whole message. An mbox "From " line in front is skipped; an empty text is
// an error.
base::Result<Message> ReadMessage(std::string_view text);

}  // namespace mailmsg
