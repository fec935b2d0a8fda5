#include "mailmsg/message.h"

#include <cstring>

#include "base/text.h"

namespace mailmsg {
namespace {

bool wsp(char c) { return c == ' ' || c == '\t'; }

std::string_view trimWsp(std::string_view s) {
  while (!s.empty() && (wsp(s.front()) || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (wsp(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// nextLine takes one line off the front of text, without its line end.
std::string_view nextLine(std::string_view& text) {
  const char* nl = static_cast<const char*>(std::memchr(text.data(), '\n', text.size()));
  size_t len = nl ? static_cast<size_t>(nl - text.data()) : text.size();
  std::string_view line = text.substr(0, len);
  text.remove_prefix(nl ? len + 1 : len);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// fieldName is valid when it is printable ASCII without colon or space (RFC 5322 ftext).
bool validName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (c <= ' ' || c > '~') return false;
  }
  return true;
}

// mboxLine tells the "From sender date" line of a mailbox file from a "From :" field.
bool mboxLine(std::string_view text) {
  if (!text.starts_with("From ")) return false;
  size_t i = 5;
  while (i < text.size() && wsp(text[i])) ++i;
  return i < text.size() && text[i] != ':';
}

}  // namespace

std::string_view Fields::Get(std::string_view name) const {
  for (const auto& f : fields_) {
    if (base::EqualFold(f.name, name)) return f.value;
  }
  return {};
}

bool Fields::Has(std::string_view name) const {
  for (const auto& f : fields_) {
    if (base::EqualFold(f.name, name)) return true;
  }
  return false;
}

std::vector<std::string_view> Fields::Values(std::string_view name) const {
  std::vector<std::string_view> out;
  for (const auto& f : fields_) {
    if (base::EqualFold(f.name, name)) out.push_back(f.value);
  }
  return out;
}

std::string& Fields::Add(std::string name, std::string value) {
  fields_.push_back(Field{std::move(name), std::move(value)});
  return fields_.back().value;
}

base::Result<Fields> ReadFields(std::string_view& text) {
  Fields fields;
  std::string* last = nullptr;
  while (!text.empty()) {
    std::string_view before = text;
    std::string_view line = nextLine(text);
    if (line.empty()) break;  // the blank line before the body
    if (wsp(line.front())) {
      // A continuation before any field has nothing to continue; such stray lines are skipped.
      std::string_view more = trimWsp(line);
      if (last && !more.empty()) {
        if (!last->empty()) last->push_back(' ');
        last->append(more);
      }
      continue;
    }
    size_t colon = line.find(':');
    std::string_view name = line.substr(0, colon == std::string_view::npos ? 0 : colon);
    while (!name.empty() && wsp(name.back())) name.remove_suffix(1);  // obsolete "Name :" form
    if (!validName(name)) {
      // The first line that is no field starts the body: some mailers forget the blank line,
      // and a text that opens with no field at all is all body, as other mail readers take it.
      text = before;
      break;
    }
    last = &fields.Add(std::string(name), std::string(trimWsp(line.substr(colon + 1))));
  }
  return fields;
}

base::Result<Message> ReadMessage(std::string_view text) {
  if (text.empty()) return base::Fail("empty message");
  if (mboxLine(text)) nextLine(text);
  auto fields = PW_TRY(ReadFields(text));
  return Message{std::move(fields), text};
}

}  // namespace mailmsg
