// The HTML tree under our own allocator, and the white-space helpers of the converters.
#include "mailmsg/html.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace mailmsg {

// The parser makes a great many small allocations and frees few of them before the end, so
// small blocks come from large chunks and freed ones are kept for reuse by size; large blocks
// (growing vectors and texts) carry a header linking them into a ring. Freeing the whole tree
// is then a loop over the chunks and the ring, never a walk of the tree.
namespace {

constexpr size_t kUnit = 8;     // gumbo needs no wider alignment than a pointer's
constexpr size_t kSmall = 512;  // larger blocks go to malloc
constexpr size_t kChunk = 256 << 10;

// Every block is preceded by one word: its size class for a small block, 0 for a large one.
struct large {
  large* prev;
  large* next;
  size_t size;
  size_t tag;  // 0
};

}  // namespace

struct htmlTree::pool {
  std::vector<char*> chunks;
  char* at = nullptr;
  char* end = nullptr;
  void* freed[kSmall / kUnit + 1] = {};  // free small blocks by class, linked through their data
  large ring{&ring, &ring, 0, 0};
  size_t bytes = 0, peak = 0;

  void count(ptrdiff_t n) {
    bytes = static_cast<size_t>(static_cast<ptrdiff_t>(bytes) + n);
    peak = std::max(peak, bytes);
  }
};

namespace {

void* must(void* mem) {
  if (mem == nullptr) std::abort();  // gumbo never checks; stop before it writes through null
  return mem;
}

void* allocateLarge(htmlTree::pool& p, size_t size) {
  auto* h = static_cast<large*>(must(std::malloc(sizeof(large) + size)));
  *h = large{&p.ring, p.ring.next, size, 0};
  p.ring.next->prev = h;
  p.ring.next = h;
  p.count(static_cast<ptrdiff_t>(size));
  return h + 1;
}

void* allocate(void* userdata, size_t size) {
  auto& p = *static_cast<htmlTree::pool*>(userdata);
  if (size > kSmall) return allocateLarge(p, size);
  size_t cls = std::max<size_t>(1, (size + kUnit - 1) / kUnit);
  if (void* block = p.freed[cls]) {
    std::memcpy(&p.freed[cls], block, sizeof(void*));
    return block;
  }
  size_t need = kUnit + cls * kUnit;
  if (static_cast<size_t>(p.end - p.at) < need) {
    p.at = static_cast<char*>(must(std::malloc(kChunk)));
    p.end = p.at + kChunk;
    p.chunks.push_back(p.at);
    p.count(kChunk);
  }
  std::memcpy(p.at, &cls, sizeof cls);
  void* block = p.at + kUnit;
  p.at += need;
  return block;
}

void deallocate(void* userdata, void* ptr) {
  if (ptr == nullptr) return;
  auto& p = *static_cast<htmlTree::pool*>(userdata);
  size_t cls;
  std::memcpy(&cls, static_cast<char*>(ptr) - kUnit, sizeof cls);
  if (cls != 0) {
    std::memcpy(ptr, &p.freed[cls], sizeof(void*));
    p.freed[cls] = ptr;
    return;
  }
  large* h = static_cast<large*>(ptr) - 1;
  p.count(-static_cast<ptrdiff_t>(h->size));
  h->prev->next = h->next;
  h->next->prev = h->prev;
  std::free(h);
}

}  // namespace

htmlTree::htmlTree(std::string_view html) : pool_(new pool) {
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = allocate;
  options.deallocator = deallocate;
  options.userdata = pool_;
  options.max_errors = 0;  // we never read the parse errors; don't keep them
  size_t whole = html.size();
  if (html.size() > kMaxBytes) html = html.substr(0, kMaxBytes);
  html = html.substr(0, parseCut(html));
  cut_ = html.size() < whole;
  out_ = gumbo_parse_with_options(&options, html.data(), html.size());
}

htmlTree::~htmlTree() {
  large* h = pool_->ring.next;
  while (h != &pool_->ring) {
    large* next = h->next;
    std::free(h);
    h = next;
  }
  for (char* c : pool_->chunks) std::free(c);
  delete pool_;
}

const GumboNode* htmlTree::Document() const { return out_ == nullptr ? nullptr : out_->document; }

size_t htmlTree::PeakBytes() const { return pool_->peak; }

const char* attr(const GumboElement& e, const char* name) {
  const GumboAttribute* a = gumbo_get_attribute(&e.attributes, name);
  return a == nullptr ? nullptr : a->value;
}

const GumboVector* children(const GumboNode* n) {
  switch (n->type) {
    case GUMBO_NODE_DOCUMENT:
      return &n->v.document.children;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
      return &n->v.element.children;
    default:
      return nullptr;
  }
}

// The Unicode White_Space characters: ASCII tab to CR and space, U+0085, U+00A0, U+1680,
// U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
size_t spaceAt(std::string_view t, size_t i) {
  auto at = [&](size_t k) { return static_cast<unsigned char>(t[k]); };
  unsigned char c = at(i);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  if (c == 0xC2 && i + 1 < t.size()) return (at(i + 1) == 0x85 || at(i + 1) == 0xA0) ? 2 : 0;
  if (i + 2 >= t.size()) return 0;
  unsigned char c1 = at(i + 1), c2 = at(i + 2);
  if (c == 0xE1) return (c1 == 0x9A && c2 == 0x80) ? 3 : 0;
  if (c == 0xE2 && c1 == 0x80) {
    bool space = c2 <= 0x8A || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF;
    return space && c2 >= 0x80 ? 3 : 0;
  }
  if (c == 0xE2 && c1 == 0x81) return c2 == 0x9F ? 3 : 0;
  if (c == 0xE3) return (c1 == 0x80 && c2 == 0x80) ? 3 : 0;
  return 0;
}

// spaceEndingAt returns the byte length of a white-space character that ends exactly at t's end,
// or 0. Every multi-byte white-space character starts with a lead byte that cannot be the middle
// of another one, so reading it backwards agrees with a forward scan.
size_t spaceEndingAt(std::string_view t) {
  size_t n = t.size();
  if (n >= 1 && spaceAt(t, n - 1) == 1) return 1;
  if (n >= 2 && spaceAt(t, n - 2) == 2) return 2;
  if (n >= 3 && spaceAt(t, n - 3) == 3) return 3;
  return 0;
}

std::string_view trimSpace(std::string_view t) {
  size_t i = 0;
  while (i < t.size()) {
    size_t n = spaceAt(t, i);
    if (n == 0) break;
    i += n;
  }
  t.remove_prefix(i);
  while (size_t n = spaceEndingAt(t)) t.remove_suffix(n);
  return t;
}

namespace {

// Bytes that neither are nor may start white space (nor are other control bytes).
constexpr std::array<bool, 256> kWordByte = [] {
  std::array<bool, 256> t{};
  for (int c = '!'; c < 256; ++c) t[c] = c != 0xC2 && c != 0xE1 && c != 0xE2 && c != 0xE3;
  return t;
}();

// The length of t's start that fields leaves as it is: words of such bytes, one space between
// two words. Most text is like that through and through and is then copied whole.
size_t settled(std::string_view t) {
  const auto* p = reinterpret_cast<const unsigned char*>(t.data());
  size_t i = 0, end = 0;  // end: just past the last word byte
  while (i < t.size()) {
    if (kWordByte[p[i]]) {
      end = ++i;
    } else if (p[i] == ' ' && end == i && i > 0 && i + 1 < t.size() && kWordByte[p[i + 1]]) {
      ++i;
    } else {
      break;
    }
  }
  return end;
}

}  // namespace

std::string fields(std::string_view t) {
  const size_t start = settled(t);
  if (start == t.size()) return std::string(t);
  std::string out;
  out.reserve(t.size());
  out.append(t.substr(0, start));
  bool pending = false;  // a run of white space seen since the last word
  for (size_t i = start; i < t.size();) {
    size_t n = spaceAt(t, i);
    if (n > 0) {
      pending = true;
      i += n;
      continue;
    }
    if (pending && !out.empty()) out += ' ';
    pending = false;
    // Copy the word up to the next byte that may start white space in one piece.
    size_t end = i + 1;
    while (end < t.size()) {
      auto c = static_cast<unsigned char>(t[end]);
      if (c <= ' ' || c == 0xC2 || c == 0xE1 || c == 0xE2 || c == 0xE3) break;
      ++end;
    }
    out.append(t.substr(i, end - i));
    i = end;
  }
  return out;
}

}  // namespace mailmsg
