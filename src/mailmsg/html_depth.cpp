// A linear pre-scan of an HTML text that follows the tree builder closely enough to bound what
// it would build: how deep elements nest, how many formatting elements stay active, and about
// how many bytes the tree takes.
#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/text.h"
#include "mailmsg/html.h"

namespace mailmsg {
namespace {

constexpr size_t kMaxName = 16;  // longer names are read as their first 16 characters

enum trait : unsigned {
  kNoDepth = 1u << 0,    // never stays open: void elements, and the frame the builder merges
  kSpecial = 1u << 1,    // an end tag of another name never closes past it
  kClosesP = 1u << 2,    // its start tag closes an open paragraph first
  kMarker = 1u << 3,     // starts a new list of active formatting elements; its end drops that list
  kScopeEdge = 1u << 4,  // a paragraph or table cell beyond it is out of scope
  kFormatting =
      1u << 5,         // a formatting element, copied into each new paragraph while it stays active
  kRawText = 1u << 6,  // its content is text up to its own end tag
  kReopens = 1u << 7,  // special, yet re-opens the formatting elements before itself
};

// traits returns what the tree builder does with an element of that name.
unsigned traits(std::string_view name) {
  static const std::unordered_map<std::string_view, unsigned> table = {
      {"a", kFormatting},
      {"address", kSpecial | kClosesP},
      {"applet", kSpecial | kMarker | kScopeEdge},
      {"area", kNoDepth | kSpecial | kReopens},
      {"article", kSpecial | kClosesP},
      {"aside", kSpecial | kClosesP},
      {"b", kFormatting},
      {"base", kNoDepth | kSpecial},
      {"basefont", kNoDepth | kSpecial},
      {"bgsound", kNoDepth | kSpecial},
      {"big", kFormatting},
      {"blockquote", kSpecial | kClosesP},
      {"body", kNoDepth | kSpecial},
      {"br", kNoDepth | kSpecial | kReopens},
      {"button", kSpecial | kScopeEdge},
      {"caption", kSpecial | kMarker | kScopeEdge},
      {"center", kSpecial | kClosesP},
      {"code", kFormatting},
      {"col", kNoDepth | kSpecial},
      {"colgroup", kSpecial},
      {"dd", kSpecial | kClosesP},
      {"details", kSpecial | kClosesP},
      {"dialog", kClosesP},
      {"dir", kSpecial | kClosesP},
      {"div", kSpecial | kClosesP},
      {"dl", kSpecial | kClosesP},
      {"dt", kSpecial | kClosesP},
      {"em", kFormatting},
      {"embed", kNoDepth | kSpecial | kReopens},
      {"fieldset", kSpecial | kClosesP},
      {"figcaption", kSpecial | kClosesP},
      {"figure", kSpecial | kClosesP},
      {"font", kFormatting},
      {"footer", kSpecial | kClosesP},
      {"form", kSpecial | kClosesP},
      {"frame", kNoDepth | kSpecial},
      {"frameset", kSpecial},
      {"h1", kSpecial | kClosesP},
      {"h2", kSpecial | kClosesP},
      {"h3", kSpecial | kClosesP},
      {"h4", kSpecial | kClosesP},
      {"h5", kSpecial | kClosesP},
      {"h6", kSpecial | kClosesP},
      {"head", kNoDepth | kSpecial},
      {"header", kSpecial | kClosesP},
      {"hgroup", kSpecial | kClosesP},
      {"hr", kNoDepth | kSpecial | kClosesP},
      {"html", kNoDepth | kSpecial | kScopeEdge},
      {"i", kFormatting},
      {"iframe", kSpecial | kRawText},
      {"image", kNoDepth | kReopens},
      {"img", kNoDepth | kSpecial | kReopens},
      {"input", kNoDepth | kSpecial | kReopens},
      {"keygen", kNoDepth | kSpecial | kReopens},
      {"li", kSpecial | kClosesP},
      {"link", kNoDepth | kSpecial},
      {"listing", kSpecial | kClosesP},
      {"main", kSpecial | kClosesP},
      {"marquee", kSpecial | kMarker | kScopeEdge},
      {"menu", kSpecial | kClosesP},
      {"meta", kNoDepth | kSpecial},
      {"nav", kSpecial | kClosesP},
      {"nobr", kFormatting},
      {"noembed", kSpecial | kRawText},
      {"noframes", kSpecial | kRawText},
      {"noscript", kSpecial},
      {"object", kSpecial | kMarker | kScopeEdge},
      {"ol", kSpecial | kClosesP},
      {"p", kSpecial | kClosesP},
      {"param", kNoDepth | kSpecial},
      {"plaintext", kSpecial},
      {"pre", kSpecial | kClosesP},
      {"s", kFormatting},
      {"script", kSpecial | kRawText},
      {"search", kSpecial | kClosesP},
      {"section", kSpecial | kClosesP},
      {"select", kSpecial},
      {"small", kFormatting},
      {"source", kNoDepth | kSpecial},
      {"strike", kFormatting},
      {"strong", kFormatting},
      {"style", kSpecial | kRawText},
      {"summary", kSpecial | kClosesP},
      {"table", kSpecial | kClosesP | kScopeEdge},
      {"tbody", kSpecial},
      {"td", kSpecial | kMarker | kScopeEdge},
      {"template", kSpecial | kMarker | kScopeEdge},
      {"textarea", kSpecial | kRawText},
      {"tfoot", kSpecial},
      {"th", kSpecial | kMarker | kScopeEdge},
      {"thead", kSpecial},
      {"title", kSpecial | kRawText},
      {"tr", kSpecial},
      {"track", kNoDepth | kSpecial},
      {"tt", kFormatting},
      {"u", kFormatting},
      {"ul", kSpecial | kClosesP},
      {"wbr", kNoDepth | kSpecial | kReopens},
      {"xmp", kSpecial | kClosesP | kRawText},
  };
  auto it = table.find(name);
  return it == table.end() ? 0 : it->second;
}

// tagName returns the lower-cased name of a tag whose name starts at i, or "" when none does.
std::string tagName(std::string_view h, size_t i) {
  std::string name;
  if (i >= h.size() || !std::isalpha(static_cast<unsigned char>(h[i]))) return name;
  for (; i < h.size() && name.size() < kMaxName; ++i) {
    unsigned char c = static_cast<unsigned char>(h[i]);
    if (!std::isalnum(c)) break;
    name += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  return name;
}

// tagEnd returns the position after the ">" that ends a tag whose name starts at i, skipping
// quoted attribute values as the tokenizer does; the text's end when there is none.
size_t tagEnd(std::string_view h, size_t i) {
  char quote = 0;
  for (; i < h.size(); ++i) {
    char c = h[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      // A quote opens a value only after "="; elsewhere it is part of a name.
      size_t k = i;
      while (k > 0 && base::IsSpace(h[k - 1])) --k;
      if (k > 0 && h[k - 1] == '=') quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return h.size();
}

// commentEnd returns the position after a comment opened at `at`. Like the tokenizer, it accepts
// "<!-->" and "<!--->" as whole comments and "--!>" as a closing.
size_t commentEnd(std::string_view h, size_t at) {
  size_t a = h.find("-->", at + 2), b = h.find("--!>", at + 2);
  if (a == std::string_view::npos && b == std::string_view::npos) return h.size();
  return a < b ? a + 3 : b + 4;
}

// endTags finds the end tags of raw-text elements. The search for each name only ever moves
// forward, so unclosed elements cost one pass over the text in all, not one pass each.
class endTags {
 public:
  explicit endTags(std::string_view h) : h_(h) {}

  // After returns the position of the first "</name" at or after i, or npos.
  size_t After(const std::string& name, size_t i) {
    memo& m = found_[name];
    if (m.from <= i && (m.at == std::string_view::npos || m.at >= i)) return m.at;
    m.from = i;
    m.at = std::string_view::npos;
    for (size_t k = h_.find("</", i); k != std::string_view::npos; k = h_.find("</", k + 2)) {
      if (tagName(h_, k + 2) == name) {
        m.at = k;
        break;
      }
    }
    return m.at;
  }

 private:
  struct memo {
    size_t from = std::string_view::npos;
    size_t at = std::string_view::npos;
  };
  std::string_view h_;
  std::unordered_map<std::string, memo> found_;
};

// builder mirrors the tree builder's stack of open elements and its list of active formatting
// elements, and adds up what the tree would cost.
class builder {
 public:
  // Each call returns false once the tree would go past one of the bounds.
  bool Start(const std::string& name, std::string_view tag) {
    const unsigned t = traits(name);
    if (t & kClosesP) closeInScope("p");
    if (name == "li") closeListItem("li", {"ul", "ol"});
    if (name == "dd" || name == "dt") {
      closeListItem("dd", {"dl"});
      closeListItem("dt", {"dl"});
    }
    if (name == "td" || name == "th") {
      closeInScope("td");
      closeInScope("th");
    }
    if (name == "tr") closeTableRow();
    if (!(t & kSpecial) || (t & kReopens)) {
      if (!reopen()) return false;
    }
    if (!spend(elementBytes(tag))) return false;
    if (t & kNoDepth) return true;
    if (t & kMarker) active_.push_back({"", {}, true});
    if (t & kFormatting) {
      noahsArk(tag);
      active_.push_back({name, tag, true});
      if (activeCount() > kMaxFormatting) return false;
    }
    return push(name, t);
  }

  void End(const std::string& name) {
    const unsigned t = traits(name);
    if (t & kFormatting) {
      endFormatting(name);
      return;
    }
    for (size_t k = open_.size(); k > 0; --k) {
      if (open_[k - 1].name == name) {
        popTo(k - 1);
        if (t & kMarker) clearToMarker();
        return;
      }
      if (open_[k - 1].traits & kSpecial) return;  // not in scope: the end tag is ignored
    }
  }

  bool Text(size_t bytes) { return reopen() && spend(kNodeBytes + bytes); }

  // Inside SVG and MathML, script, style and title hold markup rather than text.
  bool Foreign() const { return foreign_ > 0; }

 private:
  static constexpr size_t kMaxDepth = 512;  // browsers stop nesting deeper at 512 as well
  // Real mail keeps a handful of formatting elements open; a hostile one keeps hundreds, and the
  // builder copies every one of them into each new paragraph.
  static constexpr size_t kMaxFormatting = 100;
  // What one node costs the tree beyond its text, measured on gumbo's 64-bit build.
  static constexpr size_t kNodeBytes = 160;
  static constexpr size_t kAttributeBytes = 96;
  static constexpr size_t kMaxTreeBytes = htmlTree::kMaxTreeBytes;

  struct element {
    std::string name;
    unsigned traits;
  };
  struct entry {
    std::string name;      // empty: a marker
    std::string_view tag;  // the start tag as written, attributes included
    bool open;             // on the stack of open elements
  };
  std::vector<element> open_;
  std::vector<entry> active_;
  size_t foreign_ = 0;
  size_t spent_ = 0;

  // elementBytes is what an element costs: the node, and each attribute's record and texts.
  static size_t elementBytes(std::string_view tag) {
    return kNodeBytes + 2 * tag.size() +
           kAttributeBytes * static_cast<size_t>(std::count(tag.begin(), tag.end(), '='));
  }

  bool spend(size_t bytes) {
    spent_ += bytes;
    return spent_ <= kMaxTreeBytes;
  }

  bool push(const std::string& name, unsigned t) {
    if (name == "svg" || name == "math") ++foreign_;
    open_.push_back({name, t});
    return open_.size() <= kMaxDepth;
  }

  void popTo(size_t k) {
    while (open_.size() > k) {
      const element& e = open_.back();
      if (e.name == "svg" || e.name == "math") --foreign_;
      if (e.traits & kFormatting) markClosed(e.name);
      open_.pop_back();
    }
  }

  // markClosed notes that the newest open formatting entry of that name left the stack.
  void markClosed(const std::string& name) {
    for (size_t k = active_.size(); k > 0; --k) {
      entry& a = active_[k - 1];
      if (a.name.empty()) return;
      if (a.open && a.name == name) {
        a.open = false;
        return;
      }
    }
  }

  // reopen copies every active formatting element that has left the stack back onto it, as the
  // builder does before text and inline elements.
  bool reopen() {
    size_t k = active_.size();
    while (k > 0 && !active_[k - 1].name.empty() && !active_[k - 1].open) --k;
    for (; k < active_.size(); ++k) {
      entry& a = active_[k];
      if (a.open) continue;
      a.open = true;
      if (!spend(elementBytes(a.tag))) return false;
      if (!push(a.name, kFormatting)) return false;
    }
    return true;
  }

  size_t activeCount() const {
    size_t n = 0;
    for (size_t k = active_.size(); k > 0 && !active_[k - 1].name.empty(); --k) ++n;
    return n;
  }

  // noahsArk keeps at most three identical entries, as the builder keeps at most three formatting
  // elements of one name and the same attributes. Tags written differently count as different,
  // which can only make the estimate larger.
  void noahsArk(std::string_view tag) {
    size_t same = 0, oldest = active_.size();
    for (size_t k = active_.size(); k > 0 && !active_[k - 1].name.empty(); --k) {
      if (active_[k - 1].tag == tag) {
        ++same;
        oldest = k - 1;
      }
    }
    if (same >= 3) active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(oldest));
  }

  void clearToMarker() {
    while (!active_.empty()) {
      bool marker = active_.back().name.empty();
      active_.pop_back();
      if (marker) return;
    }
  }

  // endFormatting drops the formatting element from the list and from the stack: with only
  // inline elements above it they close with it, otherwise it alone leaves.
  void endFormatting(const std::string& name) {
    for (size_t k = active_.size(); k > 0 && !active_[k - 1].name.empty(); --k) {
      if (active_[k - 1].name == name) {
        active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(k - 1));
        break;
      }
    }
    for (size_t k = open_.size(); k > 0; --k) {
      if (open_[k - 1].name != name) continue;
      bool blockAbove = false;
      for (size_t j = k; j < open_.size(); ++j)
        blockAbove = blockAbove || (open_[j].traits & kSpecial);
      if (blockAbove) {
        open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(k - 1));
      } else {
        popTo(k - 1);
      }
      return;
    }
  }

  // closeInScope closes the nearest open element of that name unless a scope edge comes first.
  void closeInScope(std::string_view name) {
    for (size_t k = open_.size(); k > 0; --k) {
      if (open_[k - 1].name == name) {
        popTo(k - 1);
        return;
      }
      if (open_[k - 1].traits & kScopeEdge) return;
    }
  }

  // closeListItem closes an open list item of that name before a new one, stopping at its list.
  void closeListItem(std::string_view name, std::initializer_list<std::string_view> lists) {
    for (size_t k = open_.size(); k > 0; --k) {
      const std::string& n = open_[k - 1].name;
      const unsigned t = open_[k - 1].traits;
      if (n == name) {
        popTo(k - 1);
        return;
      }
      for (std::string_view l : lists) {
        if (n == l) return;
      }
      if (t & kScopeEdge) return;
      if ((t & kSpecial) && n != "address" && n != "div" && n != "p") return;
    }
  }

  void closeTableRow() {
    for (size_t k = open_.size(); k > 0; --k) {
      const std::string& n = open_[k - 1].name;
      if (n == "tr") {
        popTo(k - 1);
        return;
      }
      if (n == "table" || n == "tbody" || n == "thead" || n == "tfoot" || n == "html") return;
    }
  }
};

}  // namespace

size_t parseCut(std::string_view h) {
  builder tree;
  endTags ends(h);
  size_t text = 0;  // where the text since the last tag began
  auto flushText = [&](size_t upTo) { return upTo <= text || tree.Text(upTo - text); };
  for (size_t i = h.find('<'); i != std::string_view::npos; i = h.find('<', i)) {
    size_t at = i++;
    bool closing = i < h.size() && h[i] == '/';
    std::string name;
    if (h.substr(at).starts_with("<!--")) {
      if (!flushText(at)) return at;
      i = text = commentEnd(h, at);
      continue;
    }
    if (i < h.size() && (h[i] == '!' || h[i] == '?')) {  // doctype and other bogus comments
      if (!flushText(at)) return at;
      size_t gt = h.find('>', i);
      i = text = gt == std::string_view::npos ? h.size() : gt + 1;
      continue;
    }
    name = tagName(h, closing ? i + 1 : i);
    if (name.empty()) continue;  // a lone "<" is text
    if (!flushText(at)) return at;
    i = text = tagEnd(h, i);
    if (closing) {
      tree.End(name);
      continue;
    }
    bool selfClosing = i >= 2 && h[i - 2] == '/';
    if (!tree.Start(name, h.substr(at, i - at))) return at;
    if (tree.Foreign() && selfClosing) {
      tree.End(name);
    } else if (!tree.Foreign() && (name == "plaintext" || (traits(name) & kRawText))) {
      // Everything up to the element's own end tag, or to the end, is one text.
      size_t end = name == "plaintext" ? std::string_view::npos : ends.After(name, i);
      if (end == std::string_view::npos) end = h.size();
      if (!tree.Text(end - i)) return at;
      i = text = end;
    }
  }
  return flushText(h.size()) ? h.size() : text;
}

}  // namespace mailmsg
