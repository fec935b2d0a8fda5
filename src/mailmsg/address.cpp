#include "mailmsg/address.h"

#include "mailmsg/encword.h"

namespace mailmsg {
namespace {

bool atext(char c) {
  if (static_cast<unsigned char>(c) >= 0x80) return true;  // UTF-8 in addresses (RFC 6532)
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

// Parser reads one address text from left to right, one method per grammar rule.
class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  bool AtEnd() {
    SkipCFWS();
    return s_.empty();
  }
  bool Consume(char c) {
    if (s_.empty() || s_.front() != c) return false;
    s_.remove_prefix(1);
    return true;
  }
  char Peek() const { return s_.empty() ? '\0' : s_.front(); }

  // address = mailbox / group; a group's members are appended, possibly none.
  base::Status Address(std::vector<mailmsg::Address>& out, bool allowGroup) {
    SkipCFWS();
    // Try a bare address first: "ann@example.org", perhaps with a comment that names her.
    {
      Parser save = *this;
      comment_.clear();
      auto bare = AddrSpec();
      if (bare) {
        std::string name = comment_;
        SkipCFWS();
        if (name.empty()) name = comment_;
        if (Peek() == '\0' || Peek() == ',' || Peek() == ';') {
          out.push_back({Trim(name), *bare});
          return base::Ok();
        }
      }
      *this = save;
    }
    std::string name;
    if (Peek() != '<') {
      name = PW_TRY(Phrase());
    }
    SkipCFWS();
    if (allowGroup && Consume(':')) return Group(out);
    if (!Consume('<')) return base::Fail("mail: no angle-addr");
    SkipCFWS();
    if (Peek() == '@') SkipRoute();
    auto bare = PW_TRY(AddrSpec());
    SkipCFWS();
    if (!Consume('>')) return base::Fail("mail: unclosed angle-addr");
    out.push_back({Trim(name), std::move(bare)});
    return base::Ok();
  }

 private:
  base::Status Group(std::vector<mailmsg::Address>& out) {
    for (;;) {
      SkipCFWS();
      if (Consume(';')) return base::Ok();
      if (s_.empty()) return base::Ok();  // an unclosed group at the end is accepted
      if (Consume(',')) continue;
      if (auto st = Address(out, false); !st) return st;
      SkipCFWS();
      if (!Consume(',') && Peek() != ';' && !s_.empty()) return base::Fail("mail: bad group");
    }
  }

  // obs-route: "@relay1,@relay2:" before the address inside angle brackets.
  void SkipRoute() {
    size_t colon = s_.find(':');
    size_t close = s_.find('>');
    if (colon != std::string_view::npos && colon < close) s_.remove_prefix(colon + 1);
    SkipCFWS();
  }

  base::Result<std::string> AddrSpec() {
    std::string local;
    SkipCFWS();
    if (Peek() == '"') {
      auto q = QuotedString();
      if (!q) return q;
      local = *q;
    } else {
      auto a = DotAtom();
      if (!a) return a;
      local = *a;
    }
    SkipCFWS();
    if (!Consume('@')) return base::Fail("mail: missing @ in address");
    SkipCFWS();
    std::string domain;
    if (Peek() == '[') {
      size_t close = s_.find(']');
      if (close == std::string_view::npos) return base::Fail("mail: unclosed domain-literal");
      domain = std::string(s_.substr(0, close + 1));
      s_.remove_prefix(close + 1);
    } else {
      auto a = DotAtom();
      if (!a) return a;
      domain = *a;
    }
    if (local.empty() || domain.empty()) return base::Fail("mail: empty local part or domain");
    return local + "@" + domain;
  }

  // dot-atom, allowing the obsolete spaces and comments around the dots.
  base::Result<std::string> DotAtom() {
    std::string out;
    for (;;) {
      size_t n = 0;
      while (n < s_.size() && atext(s_[n])) ++n;
      if (n == 0) return base::Fail("mail: invalid string");
      out.append(s_.substr(0, n));
      s_.remove_prefix(n);
      Parser save = *this;
      SkipCFWS();
      if (!Consume('.')) {
        *this = save;
        return out;
      }
      out.push_back('.');
      SkipCFWS();
    }
  }

  // phrase: words, where obsolete phrases may also hold dots ("John Q. Public"). A run of
  // encoded words is decoded as one, so a character split between two of them joins again; a
  // run that cannot be decoded (a charset nobody knows) stays as written rather than costing
  // the address.
  base::Result<std::string> Phrase() {
    std::string out;
    std::string encoded;  // the current run of encoded words, as written
    auto add = [&](const std::string& word) {
      if (!out.empty()) out.push_back(' ');
      out += word;
    };
    auto flush = [&] {
      if (encoded.empty()) return;
      auto d = DecodeWords(encoded);
      add(d ? *d : encoded);
      encoded.clear();
    };
    for (;;) {
      SkipCFWS();
      if (Peek() == '"') {
        flush();
        auto q = QuotedString();
        if (!q) return q;
        // Some mailers quote encoded words, which strictly stay literal; people mean them.
        auto d = DecodeWords(*q);
        add(d ? *d : *q);
        continue;
      }
      size_t n = 0;
      // Dots are the obsolete phrase; "@" is not allowed at all, but mailers that repeat the
      // address as the name ("ann@example.org <ann@example.org>") are common.
      while (n < s_.size() && (atext(s_[n]) || s_[n] == '.' || s_[n] == '@')) ++n;
      if (n == 0) break;
      std::string word(s_.substr(0, n));
      s_.remove_prefix(n);
      if (word.starts_with("=?") && word.ends_with("?=") && DecodeWord(word)) {
        if (!encoded.empty()) encoded.push_back(' ');
        encoded += word;
        continue;
      }
      // Anything else, a malformed word or one in a charset we cannot read included, is shown
      // as written.
      flush();
      add(word);
    }
    flush();
    if (out.empty()) return base::Fail("mail: missing word in phrase");
    return out;
  }

  base::Result<std::string> QuotedString() {
    std::string out;
    s_.remove_prefix(1);
    while (!s_.empty()) {
      char c = s_.front();
      s_.remove_prefix(1);
      if (c == '"') return out;
      if (c == '\\' && !s_.empty()) {
        c = s_.front();
        s_.remove_prefix(1);
      } else if (c == '\r' || c == '\n') {
        continue;  // folding inside the quotes
      }
      out.push_back(c);
    }
    return base::Fail("mail: unclosed quoted-string");
  }

  // SkipCFWS skips white space and comments, keeping the first comment's text.
  void SkipCFWS() {
    for (;;) {
      while (!s_.empty() && (s_.front() == ' ' || s_.front() == '\t' || s_.front() == '\r' ||
                             s_.front() == '\n')) {
        s_.remove_prefix(1);
      }
      if (Peek() != '(') return;
      std::string text;
      int depth = 0;
      while (!s_.empty()) {
        char c = s_.front();
        s_.remove_prefix(1);
        if (c == '\\' && !s_.empty()) {
          text.push_back(s_.front());
          s_.remove_prefix(1);
          continue;
        }
        if (c == '(' && depth++ == 0) continue;
        if (c == ')' && --depth == 0) break;
        text.push_back(c);
      }
      // Only the first comment can become a name; a short one, as names are.
      if (comment_.empty() && text.size() <= kMaxComment) {
        auto d = DecodeWords(text);
        comment_ = d ? *d : text;
      }
    }
  }

  static std::string Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return std::string(s);
  }

  static constexpr size_t kMaxComment = 512;
  std::string_view s_;
  std::string comment_;
};

}  // namespace

base::Result<Address> ParseAddress(std::string_view text) {
  Parser p(text);
  std::vector<Address> out;
  PW_TRY(p.Address(out, true));
  if (!p.AtEnd()) return base::Fail("mail: expected single address");
  if (out.empty()) return base::Fail("mail: empty group");
  if (out.size() > 1) return base::Fail("mail: group with multiple addresses");
  return out.front();
}

base::Result<std::vector<Address>> ParseAddressList(std::string_view text) {
  Parser p(text);
  std::vector<Address> out;
  for (;;) {
    if (p.AtEnd()) break;
    if (p.Consume(',')) continue;  // obsolete empty list members
    PW_TRY(p.Address(out, true));
    if (p.AtEnd()) break;
    if (!p.Consume(',')) return base::Fail("mail: expected comma");
  }
  if (out.empty()) return base::Fail("mail: no address");
  return out;
}

}  // namespace mailmsg
