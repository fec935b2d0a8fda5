#include "net/netfd.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "net/net.h"
#include "net/vocab.h"


namespace net::netfd {

namespace {
constexpr int kSliceMs = 500;
}

std::string ErrnoText(int err) {
  std::string s = std::strerror(err);
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z' && !(s.size() > 1 && s[1] >= 'A' && s[1] <= 'Z')) {
    s[0] = static_cast<char>(s[0] - 'A' + 'a');
  }
  return s;
}

namespace {

ErrorKind errnoKind(int err) {
  switch (err) {
    case ECONNREFUSED:
      return ErrorKind::ConnectionRefused;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN:
      return ErrorKind::Unreachable;
    case ETIMEDOUT:
      return ErrorKind::TimedOut;
    default:
      return ErrorKind::Failed;
  }
}

}  // namespace

Error ErrnoError(std::string_view where, int err) {
  return Error{std::string(where) + ": " + ErrnoText(err), errnoKind(err)};
}

Error ClosedError() { return Error{"use of closed network connection"}; }

Socket::Socket(int fd) : fd_(fd), wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  int flags = fcntl(fd_, F_GETFL, 0);
  if (flags >= 0) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
}

Socket::~Socket() {
  if (fd_ >= 0) close(fd_);
  if (wake_ >= 0) close(wake_);
}

Status Socket::Wait(short events) {
  for (;;) {
    std::optional<TimePoint> deadline;
    {
      absl::MutexLock lock(&mu_);
      if (abort_) return std::unexpected(*abort_);
      deadline = deadline_;
    }
    // Waits are cut into slices so a deadline set from another thread is seen soon.
    int timeoutMs = kSliceMs;
    if (deadline) {
      auto left = *deadline - Clock::now();
      if (left <= Duration::zero()) return std::unexpected(TimeoutError());
      // Round up so a wait never ends just before the deadline and spins.
      auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
      if (ms < timeoutMs) timeoutMs = static_cast<int>(ms);
    }
    pollfd fds[2] = {{fd_, events, 0}, {wake_, POLLIN, 0}};
    int n = poll(fds, wake_ >= 0 ? 2 : 1, timeoutMs);
    if (n < 0 && errno != EINTR) return Fail("poll: " + ErrnoText(errno));
    if (n <= 0) continue;  // timed out or interrupted: the loop checks deadline and abort
    if (fds[1].revents != 0) continue;  // woken by Abort: the loop returns its reason
    if (fds[0].revents != 0) return Ok();
  }
}

void Socket::Abort(Error why) {
  {
    absl::MutexLock lock(&mu_);
    if (abort_) return;
    abort_ = std::move(why);
  }
  uint64_t one = 1;
  if (wake_ >= 0) (void)!write(wake_, &one, sizeof one);
}

std::optional<Error> Socket::Aborted() const {
  absl::MutexLock lock(&mu_);
  return abort_;
}

void Socket::SetDeadline(std::optional<TimePoint> t) {
  absl::MutexLock lock(&mu_);
  deadline_ = t;
}

std::optional<TimePoint> Socket::Deadline() const {
  absl::MutexLock lock(&mu_);
  return deadline_;
}

}  // namespace net::netfd

namespace net::netfd {

namespace {

Error withPrefix(const std::string& prefix, const Error& e) { return Wrap(prefix, e); }

// Fills storage for a numeric address; false when ip is not one.
bool sockAddr(const std::string& ip, uint16_t port, sockaddr_storage& ss, socklen_t& len) {
  ss = {};
  auto* v4 = reinterpret_cast<sockaddr_in*>(&ss);
  if (inet_pton(AF_INET, ip.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    len = sizeof(sockaddr_in);
    return true;
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&ss);
  if (inet_pton(AF_INET6, ip.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    len = sizeof(sockaddr_in6);
    return true;
  }
  return false;
}

std::optional<uint16_t> parsePort(std::string_view p) {
  if (p.empty() || p.size() > 5) return std::nullopt;
  unsigned v = 0;
  for (char c : p) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v > 65535) return std::nullopt;
  return static_cast<uint16_t>(v);
}

// One connect attempt to one numeric address.
Result<std::shared_ptr<Socket>> connectOne(const Context& ctx, const std::string& ip, uint16_t port,
                                           TimePoint deadline) {
  std::string where = "dial tcp " + JoinHostPort(ip, std::to_string(port));
  sockaddr_storage ss;
  socklen_t len;
  if (!sockAddr(ip, port, ss, len)) return Fail(where + ": not an IP address");
  int fd = socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
  if (fd < 0) return Fail(where + ": socket: " + ErrnoText(errno));
  auto s = std::make_shared<Socket>(fd);
  // Our protocols write whole commands and wait for answers; Nagle's algorithm would hold a
  // pipelined command back until the previous one is acknowledged, a round trip on a slow link.
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  s->SetDeadline(deadline);
  if (connect(fd, reinterpret_cast<sockaddr*>(&ss), len) == 0) return s;
  if (errno != EINPROGRESS && errno != EINTR) return std::unexpected(ErrnoError(where, errno));
  std::weak_ptr<Socket> weak = s;
  uint64_t id = ctx.OnCancel([weak] {
    if (auto p = weak.lock()) p->Abort(CancelledError());
  });
  Status waited = s->Wait(POLLOUT);
  ctx.RemoveOnCancel(id);
  if (!waited) return std::unexpected(withPrefix(where, waited.error()));
  int err = 0;
  socklen_t errLen = sizeof err;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &errLen) != 0) err = errno;
  if (err != 0) return std::unexpected(ErrnoError(where, err));
  s->SetDeadline(std::nullopt);
  return s;
}

// The share of the time left that one of `left` addresses gets, so that an address that never
// answers (an IPv6 route that goes nowhere) leaves time for the next. Never below two seconds.
TimePoint partDeadline(TimePoint deadline, size_t left) {
  auto now = Clock::now();
  if (left <= 1 || deadline <= now) return deadline;
  auto share = (deadline - now) / static_cast<long>(left);
  constexpr Duration kMinShare = std::chrono::seconds(2);
  if (share < kMinShare) share = std::min<Duration>(kMinShare, deadline - now);
  return now + share;
}

}  // namespace

// Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict overlap for the chain of
// operator+ on temporary strings.
std::string JoinHostPort(std::string_view host, std::string_view port) {
  bool v6 = host.find(':') != std::string_view::npos;
  std::string out;
  out.reserve(host.size() + port.size() + 3);
  if (v6) out += '[';
  out += host;
  if (v6) out += ']';
  out += ':';
  out += port;
  return out;
}

Result<std::shared_ptr<Socket>> Connect(const Context& ctx, std::string_view address,
                                        TimePoint deadline, const Refuse& refuse) {
  auto hp = SplitHostPort(address);
  if (!hp) return std::unexpected(withPrefix("dial tcp", hp.error()));
  auto port = parsePort(hp->second);
  if (!port) return Fail("dial tcp " + std::string(address) + ": unknown port");
  if (auto d = ctx.Deadline(); d && *d < deadline) deadline = *d;
  if (auto e = ctx.Err())
    return std::unexpected(withPrefix("dial tcp " + std::string(address), *e));
  auto ips = Resolve(ctx.WithDeadline(deadline), hp->first);
  if (!ips) return std::unexpected(withPrefix("dial tcp", ips.error()));
  if (refuse && !ips->empty()) {
    const std::string first = ips->front();
    std::erase_if(*ips, [&](const std::string& ip) { return refuse(ip); });
    if (ips->empty()) {
      return Fail("dial tcp " + std::string(address) + ": " + first +
                  " is not an address this connection may reach");
    }
  }
  std::optional<Error> first;
  for (size_t i = 0; i < ips->size(); ++i) {
    auto s = connectOne(ctx, (*ips)[i], *port, partDeadline(deadline, ips->size() - i));
    if (s) return s;
    if (!first) first = s.error();
    // A cancel or the whole dial's deadline ends it; one address's share does not.
    if (s.error().Is(ErrorKind::Cancelled) || Clock::now() >= deadline) break;
  }
  return std::unexpected(*first);
}

Result<size_t> ReadSome(Socket& s, std::span<char> buf, const std::string& peer) {
  if (buf.empty()) return 0;
  for (;;) {
    if (auto e = s.Aborted()) return std::unexpected(Wrap("read tcp " + peer, *e));
    ssize_t n = recv(s.Fd(), buf.data(), buf.size(), 0);
    if (n > 0) return static_cast<size_t>(n);
    if (n == 0) return Fail("EOF");
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      return std::unexpected(ErrnoError("read tcp " + peer, errno));
    }
    if (auto w = s.Wait(POLLIN); !w) return std::unexpected(Wrap("read tcp " + peer, w.error()));
  }
}

Status WriteAll(Socket& s, std::string_view data, const std::string& peer) {
  while (!data.empty()) {
    if (auto e = s.Aborted()) return std::unexpected(Wrap("write tcp " + peer, *e));
    ssize_t n = send(s.Fd(), data.data(), data.size(), MSG_NOSIGNAL);
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      return std::unexpected(ErrnoError("write tcp " + peer, errno));
    }
    if (auto w = s.Wait(POLLOUT); !w) return std::unexpected(Wrap("write tcp " + peer, w.error()));
  }
  return Ok();
}

}  // namespace net::netfd
