// The HTML tree under our own allocator, and the white-space helpers of the converters.
#include "mailmsg/html.h"

#include <cstdlib>

namespace mailmsg {

// Every block handed to gumbo carries a header linking it into the pool's ring, so freeing the
// whole tree is one loop over the ring.
namespace {

struct alignas(alignof(std::max_align_t)) header {
  header* prev;
  header* next;
};

}  // namespace

struct htmlTree::pool {
  header ring{&ring, &ring};
};

namespace {

void* allocate(void* userdata, size_t size) {
  auto* p = static_cast<htmlTree::pool*>(userdata);
  void* mem = std::malloc(sizeof(header) + size);
  if (mem == nullptr) std::abort();  // gumbo never checks; stop before it writes through null
  auto* h = static_cast<header*>(mem);
  h->prev = &p->ring;
  h->next = p->ring.next;
  p->ring.next->prev = h;
  p->ring.next = h;
  return h + 1;
}

void deallocate(void*, void* ptr) {
  if (ptr == nullptr) return;
  header* h = static_cast<header*>(ptr) - 1;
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
  if (html.size() > kMaxBytes) html = html.substr(0, kMaxBytes);
  html = html.substr(0, nestingCut(html));
  out_ = gumbo_parse_with_options(&options, html.data(), html.size());
}

htmlTree::~htmlTree() {
  header* h = pool_->ring.next;
  while (h != &pool_->ring) {
    header* next = h->next;
    std::free(h);
    h = next;
  }
  delete pool_;
}

const GumboNode* htmlTree::Document() const { return out_ == nullptr ? nullptr : out_->document; }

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

std::string_view trimSpace(std::string_view t) {
  size_t i = 0;
  while (i < t.size()) {
    size_t n = spaceAt(t, i);
    if (n == 0) break;
    i += n;
  }
  t.remove_prefix(i);
  // Trailing white space is found by scanning forward, as UTF-8 can't be read backwards safely.
  size_t end = 0;
  for (size_t k = 0; k < t.size();) {
    size_t n = spaceAt(t, k);
    if (n == 0) {
      ++k;
      end = k;
    } else {
      k += n;
    }
  }
  return t.substr(0, end);
}

std::string fields(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  bool pending = false;  // a run of white space seen since the last word
  for (size_t i = 0; i < t.size();) {
    size_t n = spaceAt(t, i);
    if (n > 0) {
      pending = true;
      i += n;
      continue;
    }
    if (pending && !out.empty()) out += ' ';
    pending = false;
    out += t[i++];
  }
  return out;
}

}  // namespace mailmsg
