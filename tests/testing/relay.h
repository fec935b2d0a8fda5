// A slow link on loopback, for benchmarks and tests of what the user waits on: a relay between a
// client and a server that delays every byte by half the round trip in each direction and paces
// it at the link's rate. The bytes pass through untouched (TLS included). The kernel here has no
// delaying queue discipline, so the delay is ours.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

namespace testkit {

struct LinkProfile {
  std::string_view name;
  std::chrono::microseconds rtt;  // round trip, split evenly between the two directions
  int64_t bitsPerSecond;          // each direction's rate
};

inline constexpr LinkProfile kWifi{"wifi", std::chrono::milliseconds(40), 50'000'000};
inline constexpr LinkProfile kHotspot{"hotspot", std::chrono::milliseconds(150), 5'000'000};
std::optional<LinkProfile> ProfileNamed(std::string_view name);

enum class Dir { Up = 0, Down = 1 };  // client to server, server to client

// The link itself: one queue per direction, shared by every connection and relay that uses it,
// as the connections of a tablet share its Wi-Fi. Counts the bytes that crossed it.
class Link {
 public:
  using Clock = std::chrono::steady_clock;
  explicit Link(const LinkProfile& p) : profile_(p) {}
  const LinkProfile& Profile() const { return profile_; }
  // When n bytes read at readAt reach the far end: they leave once the bytes before them have,
  // at the link's rate, and arrive half a round trip later, but not before notBefore.
  Clock::time_point Schedule(Dir d, size_t n, Clock::time_point readAt, Clock::time_point notBefore);
  int64_t Bytes(Dir d) const { return bytes_[static_cast<int>(d)].load(); }
  void ResetBytes();

 private:
  LinkProfile profile_;
  std::mutex mu_;
  std::array<Clock::time_point, 2> free_{};  // when each direction has sent all it was given
  std::array<std::atomic<int64_t>, 2> bytes_{};
};

// Listens on a free port of 127.0.0.1 and relays each connection to 127.0.0.1:target over link.
// Opening a connection costs the round trip of TCP's handshake: the client's first bytes reach
// the server one and a half round trips after it connected, the server's first bytes reach the
// client after two, as over a real link.
class Relay {
 public:
  Relay(Link& link, int target);
  ~Relay();
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;
  int Port() const { return port_; }

 private:
  struct conn;
  void acceptLoop();
  void serve(conn& c);
  void end(conn& c);  // joins its thread and closes its sockets
  Link& link_;
  int target_, listenFd_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::list<conn> conns_;  // the accepting thread's alone
  std::thread acceptor_;
};

}  // namespace testkit
