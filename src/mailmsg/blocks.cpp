// Article blocks from HTML and plain-text bodies, and the tidying of their text.
#include "mailmsg/blocks.h"

#include <re2/re2.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>

#include "base/text.h"
#include "base/utf8.h"
#include "mailmsg/html.h"
#include "mailmsg/mailmsg.h"
#include "mailmsg/utf8.h"

namespace mailmsg {
namespace {

// The patterns work on bytes: text that is not UTF-8 still tidies, and no address is cut
// short by a stray byte.
RE2::Options byteOptions() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  o.set_log_errors(false);
  return o;
}

const RE2& webPattern() {
  static const RE2 re("<?https?://[^\\s<>\"]+>?", byteOptions());
  return re;
}

const RE2& hostPattern() {
  static const RE2 re("https?://([^/\\s?#:]+)", byteOptions());
  return re;
}

const RE2& paragraphBreak() {
  static const RE2 re("\\n[ \\t]*\\n+", byteOptions());
  return re;
}

constexpr size_t kMaxPictures = 8;
constexpr size_t kLongAddress = 49;  // addresses this long or longer become their host
constexpr size_t kShortLine = 50;
// Opens every paragraph of a heading in the walk's buffer. Text from the parser never holds a
// zero byte (it turns one into U+FFFD), and a picture's marker has a digit after its first zero.
constexpr std::string_view kHeadingMark{"\0\0", 2};

re2::StringPiece piece(std::string_view s) { return re2::StringPiece(s.data(), s.size()); }

// splitAt calls fn with every piece of text between matches of re.
template <class Fn>
void splitAt(std::string_view text, const RE2& re, Fn fn) {
  size_t pos = 0;
  re2::StringPiece m;
  while (pos < text.size() && re.Match(piece(text), pos, text.size(), RE2::UNANCHORED, &m, 1)) {
    size_t start = static_cast<size_t>(m.data() - text.data());
    fn(text.substr(pos, start - pos));
    pos = start + m.size();
  }
  fn(text.substr(pos < text.size() ? pos : text.size()));
}

// shorten turns one matched web address into what the reader sees.
std::string shorten(std::string_view match) {
  if (match.size() < kLongAddress) {
    if (match.starts_with('<')) match.remove_prefix(1);
    if (match.ends_with('>')) match.remove_suffix(1);
    return std::string(match);
  }
  std::string host;
  if (!RE2::PartialMatch(piece(match), hostPattern(), &host)) return "[link]";
  if (host.starts_with("www.")) host.erase(0, 4);
  return "[" + host + "]";
}

bool skippedTag(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_SVG:
    case GUMBO_TAG_NOSCRIPT:
      return true;
    default:
      return false;
  }
}

bool blockTag(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_HR:
      return true;
    default:
      return false;
  }
}

// The sections' titles a newsletter shows; h4 and below read as ordinary paragraphs.
bool headingTag(GumboTag t) { return t == GUMBO_TAG_H1 || t == GUMBO_TAG_H2 || t == GUMBO_TAG_H3; }

bool hidden(const GumboElement& e) {
  const char* style = attr(e, "style");
  if (style == nullptr) return false;
  std::string s = base::Lower(style);
  std::erase(s, ' ');
  return s.find("display:none") != std::string::npos;
}

// wholeNumber reads an optionally signed decimal number that fills the text.
bool wholeNumber(std::string_view s, long long& n) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s.size() > 18) return false;  // longer would overflow: not a size we read
  n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (negative) n = -n;
  return true;
}

// mapInvisible turns no-break spaces into spaces and drops characters that take no room, so
// words glued by them in HTML mail read normally.
std::string mapInvisible(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  auto at = [&](size_t k) { return k < t.size() ? static_cast<unsigned char>(t[k]) : 0; };
  for (size_t i = 0; i < t.size();) {
    unsigned char c = at(i);
    if (c == 0xC2 && at(i + 1) == 0xA0) {
      out += ' ';
      i += 2;
    } else if ((c == 0xC2 && at(i + 1) == 0xAD) || (c == 0xCD && at(i + 1) == 0x8F)) {
      i += 2;
    } else if (c == 0xE2 && at(i + 1) == 0x80 &&
               (at(i + 2) == 0x87 || (at(i + 2) >= 0x8B && at(i + 2) <= 0x8D))) {
      i += 3;
    } else if (c == 0xEF && at(i + 1) == 0xBB && at(i + 2) == 0xBF) {
      i += 3;
    } else {
      out += t[i++];
    }
  }
  return out;
}

// htmlText walks a document into one text buffer where paragraphs are separated by blank lines
// and every kept picture stands as a marker "\0index\0" in a paragraph of its own. The walk keeps
// its own stack: mail can nest elements far deeper than the call stack allows.
class htmlText {
 public:
  std::string buf;
  std::vector<article::Block> pictures;

  void Walk(const GumboNode* document) {
    todo_.push_back({document, nullptr});
    while (!todo_.empty()) {
      step s = todo_.back();
      todo_.pop_back();
      if (s.node == nullptr) {
        if (s.headingEnd) --heading_;
        if (std::string_view(s.after) == "\n\n")
          paraBreak();
        else
          buf += s.after;
      } else {
        visit(s.node);
      }
    }
  }

 private:
  struct step {
    const GumboNode* node;  // nullptr: write `after`, the end of an element
    const char* after;
    bool headingEnd = false;  // the end of a heading element
  };
  std::vector<step> todo_;
  std::unordered_set<std::string> used_;
  int heading_ = 0;  // how many heading elements the walk is inside

  // A paragraph break. Inside a heading, every paragraph that follows is marked as part of it,
  // so a heading that wraps its words in further elements still comes out a heading.
  void paraBreak() {
    buf += "\n\n";
    if (heading_ > 0) buf.append(kHeadingMark);
  }

  void visit(const GumboNode* n) {
    switch (n->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA:
        text(n->v.text.text);
        return;
      case GUMBO_NODE_DOCUMENT:
        pushChildren(n);
        return;
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE:
        element(n);
        return;
      default:
        return;
    }
  }

  void text(const char* t) {
    size_t start = buf.size();
    buf += t;
    std::replace(buf.begin() + static_cast<std::ptrdiff_t>(start), buf.end(), '\n', ' ');
  }

  void element(const GumboNode* n) {
    const GumboElement& e = n->v.element;
    if (skippedTag(e.tag) || hidden(e)) return;
    if (e.tag == GUMBO_TAG_IMG) {
      picture(e);
      return;
    }
    const char* after = nullptr;
    const bool heading = headingTag(e.tag);
    if (heading) ++heading_;
    if (blockTag(e.tag)) {
      paraBreak();
      after = "\n\n";
    } else if (e.tag == GUMBO_TAG_TD || e.tag == GUMBO_TAG_TH) {
      after = "   ";
    }
    if (after != nullptr) todo_.push_back({nullptr, after, heading});
    pushChildren(n);
  }

  void pushChildren(const GumboNode* n) {
    const GumboVector* kids = children(n);
    if (kids == nullptr) return;
    for (unsigned i = kids->length; i > 0; --i) {
      todo_.push_back({static_cast<const GumboNode*>(kids->data[i - 1]), nullptr});
    }
  }

  void picture(const GumboElement& e) {
    const char* src = attr(e, "src");
    std::string ref(trimSpace(src == nullptr ? "" : src));
    std::string low = base::Lower(ref.substr(0, 8));
    bool cid = low.starts_with("cid:");
    if (!cid && !low.starts_with("https://") && !low.starts_with("http://")) return;
    if (small(e) || used_.contains(ref) || pictures.size() >= kMaxPictures) return;
    used_.insert(ref);
    if (cid) ref.replace(0, 4, "cid:");
    const char* alt = attr(e, "alt");
    pictures.push_back({false, ref, tidy(trimSpace(alt == nullptr ? "" : alt))});
    buf += "\n\n";
    buf += '\0';
    buf += std::to_string(pictures.size() - 1);
    buf += '\0';
    paraBreak();
  }
};

// pictureAt tells whether a tidied paragraph is a picture marker, and of which picture.
bool pictureAt(std::string_view t, size_t count, size_t& index) {
  if (t.size() < 3 || t.front() != '\0' || t.back() != '\0') return false;
  long long n = 0;
  if (!wholeNumber(t.substr(1, t.size() - 2), n) || n < 0) return false;
  index = static_cast<size_t>(n);
  return index < count;
}

}  // namespace

std::string tidy(std::string_view text) {
  if (text.find("http") == std::string_view::npos) return fields(text);  // most paragraphs
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  re2::StringPiece m;
  const RE2& web = webPattern();
  while (pos < text.size() && web.Match(piece(text), pos, text.size(), RE2::UNANCHORED, &m, 1)) {
    size_t start = static_cast<size_t>(m.data() - text.data());
    out.append(text.substr(pos, start - pos));
    out += shorten(std::string_view(m.data(), m.size()));
    pos = start + m.size();
  }
  if (pos < text.size()) out.append(text.substr(pos));
  return fields(out);
}

bool small(const GumboElement& element) {
  for (const char* name : {"width", "height"}) {
    const char* v = attr(element, name);
    if (v == nullptr) continue;
    std::string_view s = trimSpace(v);
    if (s.ends_with("px")) s.remove_suffix(2);
    long long n = 0;
    if (wholeNumber(s, n) && n < 100) return true;
  }
  return false;
}

std::vector<article::Block> treeBlocks(const htmlTree& tree, size_t enough) {
  std::vector<article::Block> blocks;
  if (tree.Document() == nullptr) return blocks;
  htmlText walk;
  walk.Walk(tree.Document());
  size_t bytes = 0, words = 0, pictures = 0;
  splitAt(walk.buf, paragraphBreak(), [&](std::string_view part) {
    if (bytes > enough && (words > kMaxNoticeWords || pictures > 0)) return;
    const bool heading = part.starts_with(kHeadingMark);
    if (heading) part.remove_prefix(kHeadingMark.size());
    std::string t = tidy(mapInvisible(part));
    size_t index = 0;
    if (pictureAt(t, walk.pictures.size(), index)) {
      blocks.push_back(walk.pictures[index]);
      bytes += blocks.back().Text.size();
      ++pictures;
      return;
    }
    std::erase(t, '\0');
    if (t.empty()) return;
    bytes += t.size();
    words += 1 + static_cast<size_t>(std::count(t.begin(), t.end(), ' '));  // tidied: one space
    blocks.push_back({heading, "", std::move(t)});
  });
  // The reader must know that the body goes on beyond what is shown.
  if (tree.Cut()) blocks.push_back({false, "", std::string(kTooLong)});
  return blocks;
}

std::vector<article::Block> FromHTML(std::string_view html) {
  return treeBlocks(htmlTree(html), SIZE_MAX);
}

htmlResult ReadHTML(std::string_view html, bool links, size_t enough) {
  htmlTree tree(html);
  htmlResult out{treeBlocks(tree, enough), {}};
  if (links) out.links = treeLinks(tree);
  return out;
}

// withoutCR drops the CR of every CRLF, copying the runs between them whole.
std::string withoutCR(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    size_t cr = text.find("\r\n", pos);
    if (cr == std::string_view::npos) cr = text.size();
    s.append(text.substr(pos, cr - pos));
    pos = cr + 1;  // past the CR; the LF starts the next run
  }
  return s;
}

namespace {

// Whether c is a wide character of Chinese or Japanese text (ideographs, kana, their punctuation),
// which puts no spaces between words. Korean spaces its words as alphabetic text does.
bool wideUnspaced(char32_t c) {
  const int w = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_EAST_ASIAN_WIDTH);
  UErrorCode err = U_ZERO_ERROR;
  return (w == U_EA_WIDE || w == U_EA_FULLWIDTH) && uscript_getScript(static_cast<UChar32>(c), &err) != USCRIPT_HANGUL;
}

// Hard-wrapped lines flow again joined by a space, except where the line break falls between two
// such characters: a space there would show as a gap in the middle of a sentence.
bool joinsWithoutSpace(std::string_view before, std::string_view after) {
  if (before.empty() || after.empty()) return false;
  size_t last = before.size() - 1;
  while (last > 0 && before.size() - last < 4 && (static_cast<unsigned char>(before[last]) & 0xC0) == 0x80) --last;
  size_t first = 0;
  return wideUnspaced(base::NextChar(before, last)) && wideUnspaced(base::NextChar(after, first));
}

}  // namespace

std::vector<std::string> Paragraphs(std::string_view text, size_t enough) {
  const std::string s = withoutCR(text);
  std::vector<std::string> out;
  size_t total = 0;
  auto keep = [&](std::string_view t) {
    std::string tidied = tidy(t);
    total += tidied.size();
    if (!tidied.empty()) out.push_back(std::move(tidied));
    return total <= enough;
  };
  bool more = true;
  splitAt(s, paragraphBreak(), [&](std::string_view para) {
    if (!more) return;
    para = trimSpace(para);
    std::vector<std::string_view> lines;
    size_t shortLines = 0;
    for (size_t start = 0;;) {
      size_t end = para.find('\n', start);
      std::string_view line =
          para.substr(start, end == std::string_view::npos ? para.npos : end - start);
      lines.push_back(line);
      if (trimSpace(line).size() < kShortLine) ++shortLines;
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
    // Mostly short lines are an address, a list or a poem: keep the breaks. Otherwise the lines
    // are hard-wrapped prose and flow again.
    if (lines.size() > 1 && lines.size() < 2 * shortLines) {
      for (std::string_view line : lines) {
        if (!(more = keep(line))) return;
      }
      return;
    }
    std::string joined;
    joined.reserve(para.size());
    for (std::string_view line : lines) {
      line = trimSpace(line);
      if (!joined.empty() && !joinsWithoutSpace(joined, line)) joined += ' ';
      joined += line;
    }
    more = keep(joined);
  });
  return out;
}

}  // namespace mailmsg
