// The text and pictures of a cached message. A cache read from disk keeps each message's blocks
// as the JSON text they were stored as until something reads them: the bodies are nearly all of
// mail.json, and start-up needs only the headers and the first lines the inbox shows.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "article/block.h"

namespace store {

class Body {
 public:
  using List = std::vector<article::Block>;

  Body() = default;
  Body(List blocks) : blocks_(std::move(blocks)) {}
  Body& operator=(List blocks) {
    blocks_ = std::move(blocks);
    stored_.clear();
    damaged_ = false;
    return *this;
  }
  // Blocks as mail.json holds them: a JSON list, decoded on first use.
  static Body Stored(std::string json);

  // Every way in decodes a stored list first, so no reader or writer ever sees it half-read.
  const List& Get() const;
  List& Get();
  List::const_iterator begin() const { return Get().begin(); }
  List::const_iterator end() const { return Get().end(); }
  List::iterator begin() { return Get().begin(); }
  List::iterator end() { return Get().end(); }
  size_t size() const { return Get().size(); }
  bool empty() const { return Get().empty(); }
  const article::Block& operator[](size_t i) const { return Get()[i]; }
  article::Block& operator[](size_t i) { return Get()[i]; }
  const article::Block& back() const { return Get().back(); }
  void push_back(article::Block b) { Get().push_back(std::move(b)); }
  template <class... A>
  article::Block& emplace_back(A&&... a) {
    return Get().emplace_back(std::forward<A>(a)...);
  }
  void clear() {
    blocks_.clear();
    stored_.clear();
    damaged_ = false;
  }

  // The stored JSON text while the list has not been decoded, so writing the cache copies it
  // as it was read; nullptr once decoded.
  const std::string* StoredText() const { return stored_.empty() ? nullptr : &stored_; }
  // Calls fn on each block in order until it returns false. A stored list is read only as far
  // as fn goes, and stays stored.
  void Each(const std::function<bool(const article::Block&)>& fn) const;
  // Whether the stored text did not read as a list of blocks: the body counts as not fetched.
  bool Damaged() const {
    Get();
    return damaged_;
  }

  bool operator==(const Body& o) const { return Get() == o.Get(); }

 private:
  void decode() const;

  // Decoding changes what is held, not what it means: the const ways in decode too.
  mutable List blocks_;
  mutable std::string stored_;  // non-empty: blocks_ is empty and this text is the list
  mutable bool damaged_ = false;
};

// The blocks of a stored list, in order, each passed to fn as it is read until fn returns false.
// False when the text is not a list of blocks as mail.json holds them (fn may have been called).
bool ReadBlocks(std::string_view json, const std::function<bool(article::Block&&)>& fn);

}  // namespace store
