// Helpers shared by the article converters: an HTML document tree whose memory we own, attribute
// lookup, and white-space handling that knows the Unicode space characters.
#pragma once

#include <gumbo.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "article/block.h"
#include "mailmsg/blocks.h"

namespace mailmsg {

// htmlTree parses one HTML text with gumbo. Every allocation of the parser goes through our own
// pool, so the tree is freed without walking it: gumbo's own destructor recurses once per level
// of nesting and a hostile body can nest hundreds of thousands of elements.
class htmlTree {
 public:
  // Bodies beyond this many bytes are parsed only up to it; the parser already caps text parts
  // at this size, so the cut only guards other callers.
  static constexpr size_t kMaxBytes = 4194304;
  // About what the tree may take. The builder's own copies of formatting elements can make a
  // small text cost gigabytes, so the text is cut where the pre-scan's estimate passes this.
  static constexpr size_t kMaxTreeBytes = 32 << 20;

  explicit htmlTree(std::string_view html);
  ~htmlTree();
  htmlTree(const htmlTree&) = delete;
  htmlTree& operator=(const htmlTree&) = delete;

  // Document returns the document node, or nullptr when the parser gave no tree.
  const GumboNode* Document() const;
  // Cut tells whether only the start of the text was parsed.
  bool Cut() const { return cut_; }
  // PeakBytes is the most memory the parser held at once.
  size_t PeakBytes() const;

  struct pool;

 private:
  pool* pool_;
  GumboOutput* out_ = nullptr;
  bool cut_ = false;
};

// parseCut returns how many leading bytes of an HTML text to parse. The tree builder copies
// every open formatting element into each new paragraph and scans its stack of open elements
// for many start tags, so a small hostile body can cost gigabytes or minutes. A linear pre-scan
// that follows the builder's nesting finds where the tree would grow too deep or too large; the
// rest is left out.
size_t parseCut(std::string_view html);

// treeBlocks and treeLinks are FromHTML and PDFLinks over an already parsed tree. treeBlocks
// stops once its blocks hold more than `enough` bytes of text and make a body that a message
// shows in preference to its plain text (see ReadHTML).
std::vector<article::Block> treeBlocks(const htmlTree& tree, size_t enough);
std::vector<Link> treeLinks(const htmlTree& tree);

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
