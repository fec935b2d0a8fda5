// Reading mail.json: the parser's events go straight into the records, with no document tree
// built first and copied out after. A full cache is megabytes of message text, and start-up
// waits on this read before it draws anything.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <functional>
#include <iterator>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "store/store.h"

namespace store {

namespace {

// The most a mail.json may hold; a larger file is not ours and is not read into memory.
constexpr size_t kMaxStoreBytes = 512u << 20;

// The lexer gathers each string and number a byte at a time; std::string's push_back is a call
// with a bounds check and a terminator written per byte, which made half of the reading time.
// This buffer appends in line and writes the terminator only when data() asks for it (the
// lexer reads numbers through it). It is only the lexer's scratch buffer: values are copied out.
class lexString {
 public:
  using value_type = char;
  lexString() = default;
  // What the library's other readers (of binary formats, never used here) build strings from.
  lexString(const char* s) { add(s, std::strlen(s)); }
  lexString(const std::string& s) { add(s.data(), s.size()); }
  lexString(size_t n, char c) {
    for (size_t i = 0; i < n; ++i) push_back(c);
  }
  lexString(const lexString& o) { add(o.p_.get(), o.n_); }
  lexString& operator=(const lexString& o) {
    if (this != &o) clear(), add(o.p_.get(), o.n_);
    return *this;
  }

  void clear() { n_ = 0; }
  void push_back(char c) {
    if (n_ + 1 >= cap_) grow(n_ + 2);
    p_[n_++] = c;
  }
  void append(const lexString& o) { add(o.p_.get(), o.n_); }
  // Always one byte of room after the text, so the terminator fits.
  const char* data() const {
    if (!p_) return "";
    p_[n_] = '\0';
    return p_.get();
  }
  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  std::string_view view() const { return {data(), n_}; }

 private:
  void add(const char* s, size_t n) {
    if (n_ + n + 1 > cap_) grow(n_ + n + 1);
    if (n > 0) std::memcpy(p_.get() + n_, s, n);
    n_ += n;
  }
  void grow(size_t need) {
    size_t cap = std::max<size_t>(need, cap_ * 2 + 64);
    auto p = std::make_unique<char[]>(cap);
    if (n_ > 0) std::memcpy(p.get(), p_.get(), n_);
    p_ = std::move(p);
    cap_ = cap;
  }

  std::unique_ptr<char[]> p_;
  size_t n_ = 0, cap_ = 0;
};

using json = nlohmann::basic_json<std::map, std::vector, lexString>;

// Where the parser reads, shared between it and the reader, so that the reader can step over a
// message's blocks without the parser lexing them: the blocks are nearly all of the text, and
// start-up needs none but the first lines of the messages the inbox shows.
struct cursor {
  const char* at;
  const char* end;
};

// The parser's input: a position in a cursor (the end iterator has none).
class feed {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  feed() = default;
  explicit feed(cursor* c) : c_(c) {}
  const char& operator*() const { return *c_->at; }
  feed& operator++() {
    ++c_->at;
    return *this;
  }
  feed operator++(int) {
    feed f = *this;
    ++c_->at;
    return f;
  }
  bool operator==(const feed& o) const { return done() == o.done(); }

 private:
  bool done() const { return !c_ || c_->at == c_->end; }
  cursor* c_ = nullptr;
};

// Past a JSON string whose opening quote is before p: one past its closing quote, or nullptr
// when the text ends first or holds what a JSON string may not (a control character, an unknown
// escape).
const char* pastString(const char* p, const char* end) {
  while (p < end) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"') return p + 1;
    if (c < 0x20) return nullptr;
    if (c != '\\') {
      ++p;
      continue;
    }
    if (end - p < 2) return nullptr;
    const char e = p[1];
    if (e == 'u') {
      if (end - p < 6) return nullptr;
      for (int i = 2; i < 6; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(p[i]))) return nullptr;
      p += 6;
    } else if (std::strchr("\"\\/bfnrt", e) && e != '\0') {
      p += 2;
    } else {
      return nullptr;
    }
  }
  return nullptr;
}

// The closing bracket of the list whose opening bracket is just before p, or nullptr when the
// brackets and strings after it do not close it. Only a list with something in it is stepped over.
const char* listEnd(const char* p, const char* end) {
  std::string open = "[";
  bool any = false;
  while (p < end) {
    const char c = *p;
    if (c == '"') {
      if (!(p = pastString(p + 1, end))) return nullptr;
      any = true;
      continue;
    }
    if (c == '[' || c == '{') {
      open.push_back(c);
    } else if (c == ']' || c == '}') {
      if (open.back() != (c == ']' ? '[' : '{')) return nullptr;
      open.pop_back();
      if (open.empty()) return any ? p : nullptr;
    } else if (c != ' ' && c != '\n' && c != '\r' && c != '\t') {
      any = true;
    }
    ++p;
  }
  return nullptr;
}

// What the next value of the text must be. Each object or list the reader is inside is one of
// the container kinds; a scalar kind names the field a value goes to. Skip stands for a field this
// version does not know, of any shape, which is read over.
enum class Want {
  Root, Boxes, Box, Msgs, Msg, Blocks, Block, Strings, Files, File, Links, Link, Saved, LabelLists,
  LabelList, Label, Current,  // containers
  Str, Elem, Bool, Time, U32, Int, Kind, SavedBool, CurrentStr,  // scalars
  Skip,
};

class reader final : public nlohmann::json_sax<json> {
 public:
  saved s;

  // Reads a whole cache; with a cursor, each message's blocks are kept as their text.
  explicit reader(cursor* c = nullptr) : cur_(c) {}
  // Reads one list of blocks (as a message's "Blocks" value), handing each block to fn.
  explicit reader(const std::function<bool(article::Block&&)>* fn) : onBlock_(fn) {
    msg_ = &one_;
    stack_.push_back(Want::Msg);
    next_ = Want::Blocks;
  }
  // Whether the list of blocks read whole.
  bool wholeList() const { return stack_.size() == 1 && next_ != Want::Blocks; }

  // Whether the text held a cache: a top-level object with a "Boxes" table, every value of a
  // known field of the type it must have.
  bool whole() const { return done_ && sawBoxes_; }

  bool null() override {
    // A null field reads as a missing one; a null element of a list or a null document is not a
    // record at all.
    if (next_ == Want::Root || (next_ != Want::Skip && elementOf(open()) == next_)) return false;
    return value();
  }

  bool boolean(bool v) override {
    switch (next_) {
      case Want::Bool:
        *bool_ = v;
        break;
      case Want::SavedBool:
        msg_->Saved[key_] = v;
        break;
      case Want::Skip:
        break;
      default:
        return false;
    }
    return value();
  }

  bool number_integer(number_integer_t v) override { return integer(v < 0, static_cast<uint64_t>(v), v); }
  bool number_unsigned(number_unsigned_t v) override {
    return integer(false, v, static_cast<int64_t>(std::min<uint64_t>(v, std::numeric_limits<int64_t>::max())));
  }
  bool number_float(number_float_t, const string_t&) override { return next_ == Want::Skip && value(); }
  bool binary(binary_t&) override { return false; }

  bool string(string_t& text) override {
    const std::string_view v = text.view();
    switch (next_) {
      case Want::Str:
        str_->assign(v);  // a copy of exact size; the parser keeps its buffer for the next string
        break;
      case Want::Elem:
        strs_->emplace_back(v);
        break;
      case Want::Time: {
        std::string err;
        if (!absl::ParseTime(absl::RFC3339_full, absl::string_view(v.data(), v.size()), time_, &err)) return false;
        break;
      }
      case Want::CurrentStr:
        s.Current[key_] = std::string(v);
        break;
      case Want::Skip:
        break;
      default:
        return false;
    }
    return value();
  }

  bool start_object(std::size_t) override {
    switch (next_) {
      case Want::Root:
        if (!stack_.empty()) return false;
        break;
      case Want::Boxes:
        sawBoxes_ = true;
        break;
      case Want::Msg:
        msg_ = &box_->Msgs.emplace_back();
        break;
      case Want::Block:
        block_ = &msg_->Blocks.emplace_back();
        break;
      case Want::File:
        file_ = &msg_->Files.emplace_back();
        break;
      case Want::Link:
        link_ = &msg_->Links.emplace_back();
        break;
      case Want::Label:
        label_ = &labels_->emplace_back();
        break;
      case Want::Box: case Want::Saved: case Want::LabelLists: case Want::Current: case Want::Skip:
        break;
      default:
        return false;
    }
    stack_.push_back(next_);
    return true;
  }

  bool start_array(std::size_t) override {
    // The parser has just read the opening bracket: the list's text up to its closing bracket
    // is kept whole, and the parser goes on from that bracket, meeting an empty list.
    if (next_ == Want::Blocks && cur_) {
      if (const char* close = listEnd(cur_->at, cur_->end)) {
        msg_->Blocks = Body::Stored(std::string(cur_->at - 1, close + 1));
        cur_->at = close;
      }
    }
    switch (next_) {
      case Want::Msgs: case Want::Blocks: case Want::Strings: case Want::Files: case Want::Links:
      case Want::LabelList: case Want::Skip:
        break;
      default:
        return false;
    }
    stack_.push_back(next_);
    next_ = elementOf(next_);
    return true;
  }

  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& text) override {
    const std::string_view k = text.view();
    switch (open()) {
      case Want::Root:
        next_ = k == "Version" ? intField(&s.Version)
                : k == "Updated" ? timeField(&s.Updated)
                : k == "Boxes" ? Want::Boxes
                : k == "Labels" ? Want::LabelLists
                : k == "Current" ? Want::Current
                : Want::Skip;
        // A table given twice is its last one.
        if (next_ == Want::Boxes) s.Boxes.clear(), sawBoxes_ = false;
        if (next_ == Want::LabelLists) s.Labels.clear();
        if (next_ == Want::Current) s.Current.clear();
        break;
      case Want::Boxes:
        box_ = &s.Boxes[std::string(k)];
        *box_ = box{};
        next_ = Want::Box;
        break;
      case Want::Box:
        next_ = k == "Validity" ? u32Field(&box_->Validity) : k == "Msgs" ? list(box_->Msgs, Want::Msgs) : Want::Skip;
        break;
      case Want::Msg:
        next_ = msgField(k);
        break;
      case Want::Block:
        next_ = k == "Heading" ? boolField(&block_->Heading)
                : k == "Image" ? strField(&block_->Image)
                : k == "Text" ? strField(&block_->Text)
                : Want::Skip;
        break;
      case Want::File:
        next_ = k == "Name" ? strField(&file_->Name) : k == "Path" ? strField(&file_->Path) : Want::Skip;
        break;
      case Want::Link:
        next_ = k == "Text" ? strField(&link_->Text) : k == "URL" ? strField(&link_->URL) : Want::Skip;
        break;
      case Want::Saved:
        key_ = k;
        msg_->Saved.erase(key_);
        next_ = Want::SavedBool;
        break;
      case Want::LabelLists:
        labels_ = &s.Labels[std::string(k)];
        labels_->clear();
        next_ = Want::LabelList;
        break;
      case Want::Label:
        next_ = k == "Name" ? strField(&label_->Name)
                : k == "Label" ? strField(&label_->Label)
                : k == "Kind" ? kindField(&label_->Kind)
                : Want::Skip;
        break;
      case Want::Current:
        key_ = k;
        s.Current.erase(key_);
        next_ = Want::CurrentStr;
        break;
      default:
        next_ = Want::Skip;
        break;
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  Want open() const { return stack_.empty() ? Want::Root : stack_.back(); }

  // The kind of each element of a list of the given kind.
  static Want elementOf(Want list) {
    switch (list) {
      case Want::Msgs:
        return Want::Msg;
      case Want::Blocks:
        return Want::Block;
      case Want::Strings:
        return Want::Elem;
      case Want::Files:
        return Want::File;
      case Want::Links:
        return Want::Link;
      case Want::LabelList:
        return Want::Label;
      case Want::Skip:
        return Want::Skip;
      default:
        return Want::Root;  // not a list: no element kind
    }
  }

  // After a whole value: inside a list the next value is another element of it.
  bool value() {
    if (!stack_.empty()) {
      Want e = elementOf(stack_.back());
      if (e != Want::Root) next_ = e;
    } else {
      done_ = true;
    }
    return true;
  }

  bool close() {
    const Want closed = stack_.back();
    stack_.pop_back();
    if (closed == Want::Block && onBlock_) {
      article::Block b = std::move(one_.Blocks.Get().back());
      one_.Blocks.clear();
      if (!(*onBlock_)(std::move(b))) return false;
    }
    return value();
  }

  bool integer(bool negative, uint64_t u, int64_t i) {
    switch (next_) {
      case Want::U32:
        if (negative || u > std::numeric_limits<uint32_t>::max()) return false;
        *u32_ = static_cast<uint32_t>(u);
        break;
      case Want::Int:
      case Want::Kind:
        if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max() ||
            (!negative && u > static_cast<uint64_t>(std::numeric_limits<int>::max())))
          return false;
        if (next_ == Want::Int) {
          *int_ = static_cast<int>(i);
        } else {
          *kind_ = boxKind(static_cast<int>(i));
        }
        break;
      case Want::Skip:
        break;
      default:
        return false;
    }
    return value();
  }

  // A kind this program does not know (a newer version's, or a hand-edited file) lists as a folder.
  static imap::BoxKind boxKind(int n) {
    if (n == static_cast<int>(imap::BoxKind::Inbox)) return imap::BoxKind::Inbox;
    if (n == static_cast<int>(imap::BoxKind::System)) return imap::BoxKind::System;
    return imap::BoxKind::Folder;
  }

  // Each field starts from its default, so a field given twice takes its last value, and a null
  // one reads as a missing one.
  Want strField(std::string* p) {
    p->clear();
    str_ = p;
    return Want::Str;
  }
  Want boolField(bool* p) {
    *p = false;
    bool_ = p;
    return Want::Bool;
  }
  Want timeField(absl::Time* p) {
    *p = base::kZeroTime;
    time_ = p;
    return Want::Time;
  }
  Want u32Field(uint32_t* p) {
    *p = 0;
    u32_ = p;
    return Want::U32;
  }
  Want intField(int* p) {
    *p = 0;
    int_ = p;
    return Want::Int;
  }
  Want kindField(imap::BoxKind* p) {
    *p = boxKind(0);
    kind_ = p;
    return Want::Kind;
  }
  template <class T>
  Want list(std::vector<T>& v, Want kind) {
    v.clear();
    return kind;
  }
  Want strings(std::vector<std::string>* v) {
    v->clear();
    strs_ = v;
    return Want::Strings;
  }

  Want msgField(std::string_view k) {
    Msg& m = *msg_;
    if (k == "UID") return u32Field(&m.UID);
    if (k == "From") return strField(&m.From);
    if (k == "Addr") return strField(&m.Addr);
    if (k == "Subject") return strField(&m.Subject);
    if (k == "Date") return timeField(&m.Date);
    if (k == "Unread") return boolField(&m.Unread);
    if (k == "Opened") return boolField(&m.Opened);
    if (k == "Answered") return boolField(&m.Answered);
    if (k == "Blocks") {
      m.Blocks.clear();
      return Want::Blocks;
    }
    if (k == "Attach") return strings(&m.Attach);
    if (k == "Labels") return strings(&m.Labels);
    if (k == "Files") return list(m.Files, Want::Files);
    if (k == "Links") return list(m.Links, Want::Links);
    if (k == "Saved") {
      m.Saved.clear();
      return Want::Saved;
    }
    if (k == "MsgID") return strField(&m.MsgID);
    if (k == "Refs") return strField(&m.Refs);
    if (k == "ReplyTo") return strField(&m.ReplyTo);
    if (k == "To") return strings(&m.To);
    if (k == "Cc") return strings(&m.Cc);
    if (k == "Replied") return timeField(&m.Replied);
    if (k == "Written") return timeField(&m.Written);
    if (k == "Cut") return boolField(&m.Cut);
    if (k == "HasBody") return boolField(&m.HasBody);
    return Want::Skip;
  }

  cursor* cur_ = nullptr;
  const std::function<bool(article::Block&&)>* onBlock_ = nullptr;
  Msg one_;  // the message a list of blocks read alone goes into
  std::vector<Want> stack_;  // the objects and lists the reader is inside, outermost first
  Want next_ = Want::Root;
  bool done_ = false, sawBoxes_ = false;
  // Where the values go: the record being read at each level, and the field of the next value.
  box* box_ = nullptr;
  Msg* msg_ = nullptr;
  article::Block* block_ = nullptr;
  SavedFile* file_ = nullptr;
  mailmsg::Link* link_ = nullptr;
  std::vector<imap::Box>* labels_ = nullptr;
  imap::Box* label_ = nullptr;
  std::string key_;  // the table key of a Saved or Current entry
  std::string* str_ = nullptr;
  std::vector<std::string>* strs_ = nullptr;
  bool* bool_ = nullptr;
  absl::Time* time_ = nullptr;
  uint32_t* u32_ = nullptr;
  int* int_ = nullptr;
  imap::BoxKind* kind_ = nullptr;
};

}  // namespace

bool ReadBlocks(std::string_view text, const std::function<bool(article::Block&&)>& fn) {
  reader r(&fn);
  try {
    return json::sax_parse(text, &r) && r.wholeList();
  } catch (const json::exception&) {
    return false;
  }
}

saved decodeSaved(std::string_view text) {
  cursor c{text.data(), text.data() + text.size()};
  reader r(&c);
  try {
    if (!json::sax_parse(feed(&c), feed(), &r) || !r.whole()) return saved{};
  } catch (const json::exception&) {
    return saved{};
  }
  saved s = std::move(r.s);
  if (s.Version != kStoreVersion) {
    // Bodies of another version may not mean what they mean now; headers still do. A zero
    // Updated makes the next start check mail at once, which fetches the bodies again.
    for (auto& [k, b] : s.Boxes) {
      for (auto& m : b.Msgs) {
        m.HasBody = false;
        m.Blocks.clear();
      }
    }
    s.Version = kStoreVersion;
    s.Updated = base::kZeroTime;
  }
  return s;
}

saved loadSaved(const std::string& path) {
  auto text = base::ReadFile(path, kMaxStoreBytes);
  if (!text) return saved{};
  return decodeSaved(*text);
}

}  // namespace store
