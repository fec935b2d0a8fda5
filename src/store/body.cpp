// A message's blocks, decoded from their stored text when first used.
#include "store/body.h"

namespace store {

Body Body::Stored(std::string json) {
  Body b;
  b.stored_ = std::move(json);
  return b;
}

const Body::List& Body::Get() const {
  if (!stored_.empty()) decode();
  return blocks_;
}

Body::List& Body::Get() {
  if (!stored_.empty()) decode();
  return blocks_;
}

void Body::decode() const {
  List blocks;
  bool ok = ReadBlocks(stored_, [&](article::Block&& b) {
    blocks.push_back(std::move(b));
    return true;
  });
  // A list that does not read shows as no body at all rather than a part of one; the check
  // fetches it again.
  if (!ok) blocks.clear();
  blocks_ = std::move(blocks);
  damaged_ = !ok;
  stored_.clear();
  stored_.shrink_to_fit();
}

void Body::Each(const std::function<bool(const article::Block&)>& fn) const {
  if (stored_.empty()) {
    for (const article::Block& b : blocks_)
      if (!fn(b)) return;
    return;
  }
  ReadBlocks(stored_, [&](article::Block&& b) { return fn(b); });
}

}  // namespace store
