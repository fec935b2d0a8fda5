// An in-memory stream for driving the IMAP client with a fixed server script: reads come from
// the script a few bytes at a time (so every boundary gets crossed), writes are recorded.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "net/net.h"

namespace imaptest {

struct memState {
  std::string in;   // what the server sends
  size_t pos = 0;
  std::string out;  // what the client wrote
  size_t chunk = 7;
  bool closed = false;
};

class memStream : public net::Stream {
 public:
  explicit memStream(std::shared_ptr<memState> s) : s_(std::move(s)) {}
  base::Result<size_t> Read(std::span<char> buf) override {
    if (s_->closed) return base::Fail("use of closed network connection");
    if (s_->pos >= s_->in.size()) return base::Fail("EOF");
    size_t n = std::min({buf.size(), s_->chunk, s_->in.size() - s_->pos});
    std::memcpy(buf.data(), s_->in.data() + s_->pos, n);
    s_->pos += n;
    return n;
  }
  base::Status Write(std::string_view data) override {
    if (s_->closed) return base::Fail("use of closed network connection");
    s_->out.append(data);
    return {};
  }
  void SetDeadline(std::optional<base::TimePoint>) override {}
  void Close() override { s_->closed = true; }

 private:
  std::shared_ptr<memState> s_;
};

}  // namespace imaptest
