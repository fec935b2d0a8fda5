// Links to PDF documents in an HTML body, which the reader can later save to the library.
#include <string>
#include <unordered_set>
#include <vector>

#include "base/text.h"
#include "mailmsg/blocks.h"
#include "mailmsg/html.h"
#include "mailmsg/utf8.h"

namespace mailmsg {
namespace {

constexpr size_t kMaxLinks = 4;
constexpr size_t kMaxLabel = 60;  // characters

// label gathers the words inside an anchor: its text and the alternative text of its pictures.
// Like every walk here it keeps its own stack, as anchors can hold arbitrarily deep trees.
std::string label(const GumboNode* anchor) {
  std::string out;
  std::vector<const GumboNode*> todo{anchor};
  while (!todo.empty()) {
    const GumboNode* n = todo.back();
    todo.pop_back();
    if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE ||
        n->type == GUMBO_NODE_CDATA) {
      out += n->v.text.text;
      out += ' ';
      continue;
    }
    if (n->type == GUMBO_NODE_ELEMENT && n->v.element.tag == GUMBO_TAG_IMG) {
      const char* alt = attr(n->v.element, "alt");
      out += trimSpace(alt == nullptr ? "" : alt);
      out += ' ';
    }
    const GumboVector* kids = children(n);
    if (kids == nullptr) continue;
    for (unsigned i = kids->length; i > 0; --i) {
      todo.push_back(static_cast<const GumboNode*>(kids->data[i - 1]));
    }
  }
  return fields(out);
}

// cut keeps the first kMaxLabel characters of a long label and marks the cut.
std::string cut(std::string text) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // continuation byte
    if (chars++ == kMaxLabel) return text.substr(0, i) + "…";
  }
  return text;
}

// pdfTarget tells whether an address's path, before any query or fragment, names a PDF.
bool pdfTarget(const std::string& lowTarget) {
  std::string_view path = lowTarget;
  path = path.substr(0, path.find_first_of("?#"));
  return path.ends_with(".pdf");
}

}  // namespace

std::vector<Link> PDFLinks(std::string_view html) { return treeLinks(htmlTree(html)); }

std::vector<Link> treeLinks(const htmlTree& tree) {
  std::vector<Link> links;
  if (tree.Document() == nullptr) return links;
  std::unordered_set<std::string> used;
  std::vector<const GumboNode*> todo{tree.Document()};
  while (!todo.empty() && links.size() < kMaxLinks) {
    const GumboNode* n = todo.back();
    todo.pop_back();
    if (n->type == GUMBO_NODE_ELEMENT && n->v.element.tag == GUMBO_TAG_A) {
      // An anchor is judged as a whole; anchors nested in it are never looked at.
      const char* href = attr(n->v.element, "href");
      std::string target(trimSpace(href == nullptr ? "" : href));
      std::string text = label(n);
      std::string lowTarget = base::Lower(target);
      bool pdf = base::Lower(text).find("pdf") != std::string::npos || pdfTarget(lowTarget);
      bool web = lowTarget.starts_with("https://") || lowTarget.starts_with("http://");
      if (pdf && web && !used.contains(target)) {
        used.insert(target);
        links.push_back({text.empty() ? "PDF link" : cut(std::move(text)), target});
      }
      continue;
    }
    const GumboVector* kids = children(n);
    if (kids == nullptr) continue;
    for (unsigned i = kids->length; i > 0; --i) {
      todo.push_back(static_cast<const GumboNode*>(kids->data[i - 1]));
    }
  }
  return links;
}

}  // namespace mailmsg
