// Base64 (RFC 2045, the standard padded alphabet) decoding, in pieces as a body is read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mailmsg {

// Base64Decoder takes text without white space in pieces of any size and appends the bytes it
// stands for. After a padded group or a character outside the alphabet it stops: ended() tells
// that more text came after the end, failed() that a character was wrong. Bytes decoded before
// the fault stay.
class Base64Decoder {
 public:
  // Feed decodes one piece, appending to out but never past limit bytes in all.
  void Feed(std::string_view in, std::string& out, size_t limit = SIZE_MAX);
  // Finish flushes an unpadded last group of two or three characters, which senders often cut.
  void Finish(std::string& out, size_t limit = SIZE_MAX);
  bool failed() const { return failed_; }
  bool padded() const { return padded_; }

 private:
  unsigned quad_ = 0;    // bits collected so far
  int have_ = 0;         // characters in quad_
  int pads_ = 0;         // '=' seen in the current group
  bool padded_ = false;  // a group ended in padding: the data is over
  bool failed_ = false;
};

// DecodeBase64 decodes a whole text that has no white space; nothing on a wrong character.
bool DecodeBase64(std::string_view in, std::string& out);

}  // namespace mailmsg
