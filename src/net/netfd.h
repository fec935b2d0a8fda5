// The socket underneath every stream: a non-blocking descriptor waited on with poll, so that a
// deadline bounds each wait and Abort from another thread wakes a wait in progress at once.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "base/context.h"
#include "base/error.h"
#include "net/net.h"

namespace net::netfd {

// Lower-case text of an errno value ("connection refused").
std::string ErrnoText(int err);
// "where: " and the text of errno value err, with the kind callers tell apart: refused,
// unreachable or timed out.
base::Error ErrnoError(std::string_view where, int err);

class Socket {
 public:
  // Takes ownership of fd and makes it non-blocking.
  explicit Socket(int fd);
  ~Socket();
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  int Fd() const { return fd_; }

  // Waits until fd is ready for events (POLLIN / POLLOUT). Fails with the abort reason once
  // aborted, or "i/o timeout" once the deadline has passed.
  base::Status Wait(short events);

  // Makes every wait in progress and every later one fail with why. The first reason sticks.
  void Abort(base::Error why);
  // The abort reason, if any.
  std::optional<base::Error> Aborted() const;

  void SetDeadline(std::optional<base::TimePoint> t);
  std::optional<base::TimePoint> Deadline() const;

 private:
  int fd_;
  int wake_;  // eventfd written by Abort
  mutable absl::Mutex mu_;
  std::optional<base::Error> abort_ ABSL_GUARDED_BY(mu_);
  std::optional<base::TimePoint> deadline_ ABSL_GUARDED_BY(mu_);
};

// The error a closed connection gives to reads and writes.
base::Error ClosedError();

// "host:port", with an IPv6 host in brackets.
std::string JoinHostPort(std::string_view host, std::string_view port);

// Resolves address and connects over TCP to each of its addresses in turn until one answers.
// Addresses refuse names are skipped; when all are, nothing is dialled. The deadline and the
// context bound the whole attempt. Errors start with "dial tcp".
base::Result<std::shared_ptr<Socket>> Connect(const base::Context& ctx, std::string_view address,
                                              base::TimePoint deadline, const Refuse& refuse);

// Reads at least one byte from the socket, or writes all of data, waiting as needed; errors
// name the operation and the peer.
base::Result<size_t> ReadSome(Socket& s, std::span<char> buf, const std::string& peer);
base::Status WriteAll(Socket& s, std::string_view data, const std::string& peer);

}  // namespace net::netfd
