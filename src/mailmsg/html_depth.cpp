// A linear estimate of how deep an HTML text nests, to keep the parser's work bounded.
#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "mailmsg/html.h"
#include "mailmsg/utf8.h"

namespace mailmsg {
namespace {

// Real mail nests a few dozen levels; browsers stop nesting deeper at 512 as well.
constexpr size_t kMaxDepth = 512;
constexpr size_t kMaxName = 16;  // longer names are read as their first 16 characters

// tagName returns the lower-cased name of a tag whose name starts at i, or "" when none does.
std::string tagName(std::string_view h, size_t i) {
  if (i >= h.size() || !std::isalpha(static_cast<unsigned char>(h[i]))) return {};
  std::string name;
  for (; i < h.size() && name.size() < kMaxName; ++i) {
    unsigned char c = static_cast<unsigned char>(h[i]);
    if (!std::isalnum(c)) break;
    name += static_cast<char>(std::tolower(c));
  }
  return name;
}

bool oneOf(const std::string& name, std::initializer_list<std::string_view> set) {
  return std::find(set.begin(), set.end(), name) != set.end();
}

// Elements that never stay open around what follows: void ones, those the parser closes at
// their next sibling, and the document's own frame.
bool leavesNoDepth(const std::string& name) {
  return oneOf(name, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta",
                      "param", "source", "track", "wbr", "image", "keygen", "basefont", "bgsound",
                      "frame", "p", "li", "dt", "dd", "option", "optgroup", "tr", "td", "th",
                      "thead", "tbody", "tfoot", "caption", "colgroup", "rb", "rt", "rp", "rtc",
                      "html", "head", "body"});
}

// commentEnd returns the position after a comment opened at `at`. Like the parser, it accepts
// "<!-->" and "<!--->" as whole comments and "--!>" as a closing.
size_t commentEnd(std::string_view h, size_t at) {
  size_t a = h.find("-->", at + 2), b = h.find("--!>", at + 2);
  if (a == std::string_view::npos && b == std::string_view::npos) return h.size();
  return a < b ? a + 3 : b + 4;
}

// rawTextEnd returns the position after the end tag of a raw-text element whose text starts at
// i, or i itself when there is none (then the text is read as markup, which can only make the
// estimate deeper).
size_t rawTextEnd(std::string_view h, size_t i, const std::string& name) {
  for (size_t k = h.find("</", i); k != std::string_view::npos; k = h.find("</", k + 2)) {
    if (tagName(h, k + 2) == name) return k + 2 + name.size();
  }
  return i;
}

// depthEstimate follows start and end tags on a stack of names, as the parser would for
// well-formed text: an end tag closes the nearest open element of its name, or nothing.
class depthEstimate {
 public:
  // Open notes a start tag; it returns false when the nesting goes beyond the limit.
  bool Open(std::string name) {
    if (name == "svg" || name == "math") ++foreign_;
    open_.push_back(std::move(name));
    return open_.size() <= kMaxDepth;
  }

  void Close(const std::string& name) {
    size_t k = open_.size();
    while (k > 0 && open_[k - 1] != name) --k;
    if (k == 0) return;
    for (size_t j = k - 1; j < open_.size(); ++j) {
      if (open_[j] == "svg" || open_[j] == "math") --foreign_;
    }
    open_.resize(k - 1);
  }

  // Inside SVG and MathML, script, style and title hold markup rather than text.
  bool Foreign() const { return foreign_ > 0; }

 private:
  std::vector<std::string> open_;
  size_t foreign_ = 0;
};

}  // namespace

size_t nestingCut(std::string_view h) {
  depthEstimate depth;
  for (size_t i = h.find('<'); i != std::string_view::npos; i = h.find('<', i)) {
    size_t at = i++;
    if (h.substr(at).starts_with("<!--")) {
      i = commentEnd(h, at);
      continue;
    }
    bool closing = i < h.size() && h[i] == '/';
    std::string name = tagName(h, closing ? i + 1 : i);
    if (name.empty()) continue;
    if (closing) {
      depth.Close(name);
    } else if (!depth.Foreign() && oneOf(name, {"script", "style", "textarea", "title", "xmp"})) {
      i = rawTextEnd(h, i, name);
    } else if (!leavesNoDepth(name) && !depth.Open(std::move(name))) {
      return at;
    }
  }
  return h.size();
}

}  // namespace mailmsg
