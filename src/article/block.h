// Article: the unit a message is shown in on the tablet, one paragraph or picture at a time.
// Blocks come from the message parser, are kept in the mail cache and are laid out as pages.
#pragma once

#include <string>

namespace article {

// Block is one paragraph or one picture of an article. Text is always one line: runs of white
// space are single spaces and there are no line breaks. The mail cache keeps a block under the
// keys "Heading" (left out when false), "Image" (left out when empty) and "Text" (always).
struct Block {
  bool Heading = false;  // set in the heading face; from h1 to h3 in HTML mail
  std::string Image;     // empty for text; a "cid:" or web reference, later a stored file's path
  std::string Text;      // the paragraph, or the picture's caption (possibly empty)

  bool operator==(const Block&) const = default;
};

}  // namespace article
