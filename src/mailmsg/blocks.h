// Article blocks from message bodies: HTML and plain text become a calm column of paragraphs and
// pictures, and links that lead to PDF documents are picked out of the HTML.
#pragma once

#include <gumbo.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "article/block.h"

namespace mailmsg {

// Link is one link to a PDF found in an HTML body; the mail cache keeps it under "Text" and "URL".
struct Link {
  std::string Text;  // the label to show
  std::string URL;   // the http or https address, as written

  bool operator==(const Link&) const = default;
};

// FromHTML turns an HTML body into text and picture blocks in reading order. Styling, scripts,
// hidden text and tiny tracking pictures are dropped; at most 8 pictures are kept.
std::vector<article::Block> FromHTML(std::string_view html);

// Paragraphs splits a plain-text body into tidied paragraphs: hard-wrapped prose is joined again,
// while blocks of short lines (addresses, lists, signatures) keep one paragraph per line. Like
// ReadHTML, it stops after the paragraph that takes their text beyond `enough` bytes.
std::vector<std::string> Paragraphs(std::string_view text, size_t enough = SIZE_MAX);

// PDFLinks returns at most 4 links of an HTML body that lead to PDF documents.
std::vector<Link> PDFLinks(std::string_view html);

// htmlResult is what one HTML body gives a message: its blocks, and its PDF links when asked for.
struct htmlResult {
  std::vector<article::Block> blocks;
  std::vector<Link> links;
};

// An HTML body of more words than this, or with a picture, is shown rather than the plain text.
inline constexpr size_t kMaxNoticeWords = 11;

// ReadHTML parses an HTML body once for both FromHTML and PDFLinks; links are looked for only
// when asked. Blocks stop after the one that takes their text beyond `enough` bytes, once the
// body has more than kMaxNoticeWords words or a picture: a message shows no more than that.
htmlResult ReadHTML(std::string_view html, bool links, size_t enough);

// tidy shortens long web addresses to their host in brackets and collapses white space.
std::string tidy(std::string_view text);

// small tells whether an img element declares a width or height below 100 pixels.
bool small(const GumboElement& element);

}  // namespace mailmsg
