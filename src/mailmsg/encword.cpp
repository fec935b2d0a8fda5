#include "mailmsg/encword.h"

#include "base/text.h"
#include "mailmsg/base64.h"
#include "mailmsg/charset.h"

namespace mailmsg {
namespace {

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool decodeQ(std::string_view in, std::string& out) {
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '_') {
      out.push_back(' ');
    } else if (c == '=') {
      if (i + 2 >= in.size() || hex(in[i + 1]) < 0 || hex(in[i + 2]) < 0) return false;
      out.push_back(static_cast<char>(hex(in[i + 1]) * 16 + hex(in[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return true;
}

// Word is one encoded word found in a text: where it is, and its three parts.
struct Word {
  size_t start = 0, end = 0;
  std::string_view charset;
  char encoding = 0;
  std::string_view text;
};

// WordFinder finds encoded words left to right. The positions of the next "?" and "?=" only
// move forward, so they are remembered: a text full of openings and no closing costs one pass
// instead of one pass per opening.
class WordFinder {
 public:
  explicit WordFinder(std::string_view s) : s_(s) {}

  // Next finds the next encoded word at or after from. Its text may hold "?" but not "?=".
  bool Next(size_t from, Word& w) {
    for (size_t start = s_.find("=?", from); start != std::string_view::npos;
         start = s_.find("=?", start + 2)) {
      size_t cur = start + 2;
      size_t q = after(question_, cur, "?");
      if (q == std::string_view::npos) return false;
      if (q + 3 > s_.size()) return false;
      if (s_[q + 2] != '?') continue;
      size_t end = after(close_, q + 3, "?=");
      if (end == std::string_view::npos) return false;
      w.start = start;
      w.end = end + 2;
      w.charset = s_.substr(cur, q - cur);
      w.encoding = s_[q + 1];
      w.text = s_.substr(q + 3, end - q - 3);
      return true;
    }
    return false;
  }

 private:
  // after returns the first occurrence of what at or after from, reusing the remembered one.
  size_t after(size_t& memo, size_t from, std::string_view what) {
    if (memo == kUnknown || (memo != std::string_view::npos && memo < from)) {
      memo = s_.find(what, from);
    }
    return memo;
  }

  static constexpr size_t kUnknown = std::string_view::npos - 1;
  std::string_view s_;
  size_t question_ = kUnknown;
  size_t close_ = kUnknown;
};

bool decodeBytes(const Word& w, std::string& bytes) {
  switch (w.encoding) {
    case 'B':
    case 'b':
      return DecodeBase64(w.text, bytes);
    case 'Q':
    case 'q':
      return decodeQ(w.text, bytes);
    default:
      return false;
  }
}

// convert turns a word's bytes into UTF-8; RFC 2231 lets the charset carry a language
// ("utf-8*en"), which says nothing about the bytes.
base::Status convert(std::string_view charset, std::string_view bytes, std::string& out) {
  size_t star = charset.find('*');
  if (star != std::string_view::npos) charset = charset.substr(0, star);
  auto text = DecodeCharset(charset, bytes);
  if (!text) return base::Fail("mime: unhandled charset \"" + std::string(charset) + "\"");
  out += *text;
  return base::Ok();
}

bool onlySpace(std::string_view s) {
  for (char c : s) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  }
  return true;
}

}  // namespace

namespace {

// A charset whose bytes mean something only after an escape sequence has set the state. Each
// encoded word in it must be complete (RFC 1468): it ends by returning to ASCII, so the bytes of
// the next word begin in a state of their own and cannot be joined to the last.
bool stateful(std::string_view charset) {
  size_t star = charset.find('*');
  if (star != std::string_view::npos) charset = charset.substr(0, star);
  return encodingOf(charset) == "ISO-2022-JP";
}

}  // namespace

// run gathers the bytes of adjacent encoded words of one charset and encoding. Mailers split a
// long text between words wherever the line fills up, often inside a character, so the bytes
// are converted only once the run ends. Words of a stateful charset are each whole and are
// converted one by one.
struct run {
  std::string_view charset;
  char encoding = 0;
  std::string bytes;

  bool Continues(const Word& w) const {
    return !bytes.empty() && base::EqualFold(w.charset, charset) &&
           base::EqualFold(std::string_view(&w.encoding, 1), std::string_view(&encoding, 1)) &&
           !stateful(charset);
  }
};

base::Result<std::string> DecodeWords(std::string_view s) {
  if (s.find("=?") == std::string_view::npos) return std::string(s);
  std::string out;
  size_t pos = 0;
  bool betweenWords = false;
  run pending;
  auto flush = [&]() -> base::Status {
    if (pending.bytes.empty() && pending.charset.empty()) return base::Ok();
    base::Status st = convert(pending.charset, pending.bytes, out);
    pending = run{};
    return st;
  };
  Word w;
  WordFinder finder(s);
  while (finder.Next(pos, w)) {
    std::string bytes;
    if (!decodeBytes(w, bytes)) {
      // Not a word after all: keep its opening and look further on.
      PW_TRY(flush());
      out.append(s.substr(pos, w.start + 2 - pos));
      pos = w.start + 2;
      betweenWords = false;
      continue;
    }
    std::string_view gap = s.substr(pos, w.start - pos);
    bool adjacent = betweenWords && onlySpace(gap);
    if (!adjacent || !pending.Continues(w)) {
      PW_TRY(flush());
      if (!adjacent) out.append(gap);
      pending.charset = w.charset;
      pending.encoding = w.encoding;
    }
    pending.bytes += bytes;
    pos = w.end;
    betweenWords = true;
  }
  PW_TRY(flush());
  out.append(s.substr(pos));
  return out;
}

base::Result<std::string> DecodeWord(std::string_view word) {
  Word w;
  if (!WordFinder(word).Next(0, w) || w.start != 0 || w.end != word.size()) {
    return base::Fail("mime: invalid RFC 2047 encoded-word");
  }
  std::string bytes;
  if (!decodeBytes(w, bytes)) return base::Fail("mime: invalid RFC 2047 encoded-word");
  std::string out;
  PW_TRY(convert(w.charset, bytes, out));
  return out;
}

}  // namespace mailmsg
