// The plain TCP stream, shared by net.cpp (DialTCP) and tls.cpp (StartTLS takes its socket).
#pragma once

#include <sys/socket.h>

#include <memory>
#include <string>

#include "net/net.h"
#include "net/netfd.h"

namespace net {

class TCPStream : public Stream {
 public:
  TCPStream(std::shared_ptr<netfd::Socket> s, std::string peer)
      : s_(std::move(s)), peer_(std::move(peer)) {}
  ~TCPStream() override { Close(); }

  base::Result<size_t> Read(std::span<char> buf) override {
    return netfd::ReadSome(*s_, buf, peer_);
  }
  base::Status Write(std::string_view data) override { return netfd::WriteAll(*s_, data, peer_); }
  void SetDeadline(std::optional<base::TimePoint> t) override { s_->SetDeadline(t); }
  void Close() override { Abort(netfd::ClosedError()); }
  void Abort(base::Error why) override {
    s_->Abort(std::move(why));
    shutdown(s_->Fd(), SHUT_RDWR);  // tells the peer at once; the descriptor stays ours
  }

  const std::shared_ptr<netfd::Socket>& Socket() const { return s_; }
  const std::string& Peer() const { return peer_; }

 private:
  std::shared_ptr<netfd::Socket> s_;
  std::string peer_;
};

}  // namespace net
