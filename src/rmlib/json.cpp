#include "rmlib/json.h"

#include "base/text.h"
#include "base/utf8.h"

namespace rmlib {

void jsonWriter::open(std::string_view key) {
  if (!hasMembers_.empty()) member(key);
  out_ += '{';
  hasMembers_.push_back(false);
}

void jsonWriter::close() {
  const bool had = hasMembers_.back();
  hasMembers_.pop_back();
  if (had) newline();  // an empty object stays "{}" on one line
  out_ += '}';
}

void jsonWriter::boolean(std::string_view key, bool v) {
  member(key);
  out_ += v ? "true" : "false";
}

void jsonWriter::number(std::string_view key, long long v) {
  member(key);
  out_ += std::to_string(v);
}

void jsonWriter::string(std::string_view key, std::string_view v) {
  member(key);
  quote(v);
}

void jsonWriter::member(std::string_view key) {
  if (hasMembers_.back()) out_ += ',';
  hasMembers_.back() = true;
  newline();
  quote(key);
  out_ += ": ";
}

void jsonWriter::newline() {
  out_ += '\n';
  out_.append(4 * hasMembers_.size(), ' ');
}

void jsonWriter::quote(std::string_view s) {
  out_ += '"';
  for (size_t i = 0; i < s.size();) {
    const char32_t r = base::NextChar(s, i);
    switch (r) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\n': out_ += "\\n"; break;
      case '\r': out_ += "\\r"; break;
      case '\t': out_ += "\\t"; break;
      default:
        // Controls must be escaped; the three markup characters are too, so that a name can
        // never read as markup to anything that shows these files.
        if (r < 0x20 || r == '<' || r == '>' || r == '&') {
          out_ += "\\u00";
          out_ += base::kLowerHex[r >> 4];
          out_ += base::kLowerHex[r & 0xF];
        } else {
          base::AppendChar(out_, r);
        }
    }
  }
  out_ += '"';
}

}  // namespace rmlib
