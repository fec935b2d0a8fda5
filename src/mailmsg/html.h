// Helpers shared by the article converters: an HTML document tree whose memory we own, attribute
// lookup, and white-space handling that knows the Unicode space characters.
#pragma once

#include <gumbo.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace mailmsg {

// htmlTree parses one HTML text with gumbo. Every allocation of the parser goes through our own
// pool, so the tree is freed without walking it: gumbo's own destructor recurses once per level
// of nesting and a hostile body can nest hundreds of thousands of elements.
class htmlTree {
 public:
  // Bodies beyond this many bytes are parsed only up to it; the parser already caps text parts
  // at this size, so the cut only guards other callers.
  static constexpr size_t kMaxBytes = 4194304;

  explicit htmlTree(std::string_view html);
  ~htmlTree();
  htmlTree(const htmlTree&) = delete;
  htmlTree& operator=(const htmlTree&) = delete;

  // Document returns the document node, or nullptr when the parser gave no tree.
  const GumboNode* Document() const;

  struct pool;

 private:
  pool* pool_;
  GumboOutput* out_ = nullptr;
};

// nestingCut returns how many leading bytes of an HTML text to parse. The parser scans its
// stack of open elements for many start tags, so thousands of unclosed elements cost time that
// grows with the square of the body's length: minutes for a few megabytes. A linear estimate of
// the nesting finds where a body goes deeper than any real message; the rest is left out.
size_t nestingCut(std::string_view html);

// attr returns the value of the element's first attribute of that name, or nullptr.
const char* attr(const GumboElement& e, const char* name);

// children returns the child list of a document, element or template node, or nullptr.
const GumboVector* children(const GumboNode* n);

// spaceAt returns the byte length of the white-space character at text[i], or 0.
size_t spaceAt(std::string_view text, size_t i);

// trimSpace removes white space at both ends.
std::string_view trimSpace(std::string_view text);

// fields splits text at runs of white space and joins the pieces with single spaces.
std::string fields(std::string_view text);


}  // namespace mailmsg
