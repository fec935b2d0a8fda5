#include "testing/relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <string>

#include "testing/servers.h"

namespace testkit {

namespace {

using Clock = Link::Clock;

// Pieces of about a packet, so that a large write arrives spread over time as over a real link
// instead of all at once at the end.
constexpr size_t kPiece = 1448;
// A direction stops reading from its sender while this much waits to cross: the sender's own
// socket then fills and it blocks, as behind a real link.
constexpr size_t kMostWaiting = 4 << 20;
// The longest a pump sleeps before it looks at the relay's stop flag again.
constexpr auto kWake = std::chrono::milliseconds(100);

void noDelay(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

int connectLoopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  noDelay(fd);
  return fd;
}

bool writeAll(int fd, const std::string& data) {
  for (size_t at = 0; at < data.size();) {
    const ssize_t n = send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

timespec until(Clock::time_point t, Clock::time_point now) {
  const auto d = std::chrono::duration_cast<std::chrono::nanoseconds>(std::min<Clock::duration>(
      std::max<Clock::duration>(t - now, Clock::duration::zero()), kWake));
  return {static_cast<time_t>(d.count() / 1'000'000'000), static_cast<long>(d.count() % 1'000'000'000)};
}

struct piece {
  Clock::time_point at;  // when it reaches the far end
  std::string data;
};

// One direction of one connection: reads what from sends, holds it until the link delivers it,
// then writes it to to. Ends at the sender's end of stream (passed on once all has arrived), or
// at a failure, which breaks both directions.
void pump(int from, int to, Link& link, Dir d, Clock::time_point notBefore,
          const std::atomic<bool>& stop) {
  std::deque<piece> waiting;
  size_t waitingBytes = 0;
  bool ended = false;
  while (!stop) {
    Clock::time_point now = Clock::now();
    std::string due;
    while (!waiting.empty() && waiting.front().at <= now) {
      due += waiting.front().data;
      waitingBytes -= waiting.front().data.size();
      waiting.pop_front();
    }
    if (!due.empty() && !writeAll(to, due)) break;
    if (ended && waiting.empty()) {
      shutdown(to, SHUT_WR);
      return;
    }
    const bool reading = !ended && waitingBytes < kMostWaiting;
    pollfd p{from, POLLIN, 0};
    const timespec t = until(waiting.empty() ? now + kWake : waiting.front().at, now);
    if (ppoll(&p, reading ? 1 : 0, &t, nullptr) <= 0 || !reading) continue;
    char buf[65536];
    const ssize_t n = read(from, buf, sizeof buf);
    if (n <= 0) {
      ended = true;  // the end of the stream, or a reset that ends it
      continue;
    }
    now = Clock::now();
    for (size_t at = 0; at < static_cast<size_t>(n); at += kPiece) {
      const size_t len = std::min(kPiece, static_cast<size_t>(n) - at);
      waiting.push_back({link.Schedule(d, len, now, notBefore), std::string(buf + at, len)});
      waitingBytes += len;
    }
  }
  // Failed or stopped: both directions of both sockets end, which wakes the other pump.
  shutdown(from, SHUT_RDWR);
  shutdown(to, SHUT_RDWR);
}

}  // namespace

std::optional<LinkProfile> ProfileNamed(std::string_view name) {
  for (const LinkProfile& p : {kWifi, kHotspot})
    if (p.name == name) return p;
  return std::nullopt;
}

Clock::time_point Link::Schedule(Dir d, size_t n, Clock::time_point readAt,
                                 Clock::time_point notBefore) {
  const auto i = static_cast<size_t>(d);
  const auto onWire = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(static_cast<double>(n) * 8 / static_cast<double>(profile_.bitsPerSecond)));
  bytes_[i] += static_cast<int64_t>(n);
  std::lock_guard lock(mu_);
  free_[i] = std::max(free_[i], readAt) + onWire;
  return std::max(free_[i] + profile_.rtt / 2, notBefore);
}

void Link::ResetBytes() {
  for (auto& b : bytes_) b = 0;
}

struct Relay::conn {
  int client = -1, server = -1;
  Clock::time_point opened;
  std::atomic<bool> done{false};
  std::thread thread;
};

Relay::Relay(Link& link, int target) : link_(link), target_(target) {
  listenFd_ = BindLoopback(SOCK_STREAM, 0);
  if (listenFd_ < 0 || listen(listenFd_, 64) != 0) throw std::runtime_error("relay: listen failed");
  port_ = LocalPort(listenFd_);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

Relay::~Relay() {
  stop_ = true;
  acceptor_.join();
  for (conn& c : conns_) {
    // Wakes a pump blocked in writing to a peer that reads no more.
    shutdown(c.client, SHUT_RDWR);
    shutdown(c.server, SHUT_RDWR);
  }
  for (conn& c : conns_) end(c);
  close(listenFd_);
}

void Relay::end(conn& c) {
  c.thread.join();
  close(c.client);
  close(c.server);
}

void Relay::acceptLoop() {
  while (!stop_) {
    // Connections that have ended are let go, so that a long benchmark does not gather threads.
    conns_.remove_if([this](conn& c) {
      if (!c.done) return false;
      end(c);
      return true;
    });
    pollfd p{listenFd_, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    const auto opened = Clock::now();
    const int server = connectLoopback(target_);
    if (server < 0) {
      close(fd);  // the client sees its connection end at once, as with a server that is down
      continue;
    }
    noDelay(fd);
    conn& c = conns_.emplace_back();
    c.client = fd;
    c.server = server;
    c.opened = opened;
    c.thread = std::thread([this, &c] { serve(c); });
  }
}

void Relay::serve(conn& c) {
  // TCP's handshake: the client may send one round trip after connecting, the server once the
  // client's acknowledgement has reached it, half a round trip later.
  const auto rtt = link_.Profile().rtt;
  std::thread up(pump, c.client, c.server, std::ref(link_), Dir::Up, c.opened + rtt * 3 / 2,
                 std::cref(stop_));
  pump(c.server, c.client, link_, Dir::Down, c.opened + rtt * 2, stop_);
  up.join();
  c.done = true;
}

}  // namespace testkit
