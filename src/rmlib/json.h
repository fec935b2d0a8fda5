// A small JSON writer for the library's files, which must come out byte for byte as the
// tablet's own: four-space indent, keys in the order given, "<", ">" and "&" as \u escapes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rmlib {

class jsonWriter {
 public:
  void open(std::string_view key = {});  // an object, as a member when a key is given
  void close();
  void boolean(std::string_view key, bool v);
  void number(std::string_view key, long long v);
  void string(std::string_view key, std::string_view v);
  std::string take() { return std::move(out_); }

 private:
  void member(std::string_view key);
  void newline();
  void quote(std::string_view s);

  std::string out_;
  std::vector<bool> hasMembers_;  // one per open object
};

}  // namespace rmlib
