// The link relay measures what it is set to: a round trip takes the set delay, opening a
// connection one round trip more, and a bulk transfer runs at the set rate, for one connection
// or several sharing the link. Timings on a loaded machine only ever come out late, so each is
// the best of a few tries.
#include "testing/relay.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "testing/servers.h"

namespace testkit {
namespace {

using Clock = std::chrono::steady_clock;
using ms = std::chrono::duration<double, std::milli>;

// A plain TCP server on loopback that runs handler for each connection on its own thread.
class tcpServer {
 public:
  explicit tcpServer(std::function<void(int)> handler) : handler_(std::move(handler)) {
    fd_ = BindLoopback(SOCK_STREAM, 0);
    if (fd_ < 0 || listen(fd_, 16) != 0) throw std::runtime_error("listen failed");
    acceptor_ = std::thread([this] {
      for (;;) {
        const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) return;  // the listening socket was shut down
        int one = 1;
        setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        threads_.emplace_back([this, c] {
          handler_(c);
          close(c);
        });
      }
    });
  }
  ~tcpServer() {
    shutdown(fd_, SHUT_RDWR);
    acceptor_.join();
    for (auto& t : threads_) t.join();
    close(fd_);
  }
  int Port() const { return LocalPort(fd_); }

 private:
  std::function<void(int)> handler_;
  int fd_ = -1;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

int dial(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) ADD_FAILURE() << "connect failed";
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// Reads exactly n bytes; fewer at the end of the stream.
std::string readN(int fd, size_t n) {
  std::string out;
  char buf[65536];
  while (out.size() < n) {
    const ssize_t got = read(fd, buf, std::min(sizeof buf, n - out.size()));
    if (got <= 0) break;
    out.append(buf, static_cast<size_t>(got));
  }
  return out;
}

void echo(int fd) {
  char c;
  while (read(fd, &c, 1) == 1 && write(fd, &c, 1) == 1) {
  }
}

// The best of up to twenty tries, stopping at the first that comes within enough: a busy machine
// wakes the relay late now and then, never early.
double bestOf(double enough, const std::function<double()>& once) {
  double best = 1e9;
  for (int i = 0; i < 20 && best > enough; ++i) best = std::min(best, once());
  return best;
}

// ms a loaded machine may add to the best of the tries: idle, the relay is within half a
// millisecond, but with several builds on two cores every wake-up comes a few late.
const double kSlack = 5;

TEST(Relay, RoundTripTakesTheSetDelay) {
  tcpServer srv(echo);
  Link link(kWifi);
  Relay relay(link, srv.Port());
  const int fd = dial(relay.Port());
  ASSERT_EQ(write(fd, "x", 1), 1);
  ASSERT_EQ(readN(fd, 1), "x");  // the connection is open: from here only the delay counts
  const double rtt = ms(kWifi.rtt).count();
  const double best = bestOf(rtt + kSlack, [&] {
    const auto t0 = Clock::now();
    EXPECT_EQ(write(fd, "y", 1), 1);
    EXPECT_EQ(readN(fd, 1), "y");
    return ms(Clock::now() - t0).count();
  });
  EXPECT_GE(best, rtt - 0.1);
  EXPECT_LE(best, rtt + kSlack);
  close(fd);
}

// From connect to the first reply byte: one round trip for TCP's handshake and one for the
// exchange, whichever side speaks first. A new connection starts threads in the relay and the
// server, which a loaded machine runs late, so the bound above only tells one round trip more
// from two.
TEST(Relay, OpeningAConnectionCostsOneRoundTripMore) {
  tcpServer echoing(echo);
  tcpServer greeting([](int fd) {
    EXPECT_EQ(write(fd, "* OK\r\n", 6), 6);
    readN(fd, 1);
  });
  Link link(kWifi);
  Relay clientFirst(link, echoing.Port()), serverFirst(link, greeting.Port());
  const double rtt = ms(kWifi.rtt).count();
  for (Relay* r : {&clientFirst, &serverFirst}) {
    const double best = bestOf(2 * rtt + kSlack, [&] {
      const auto t0 = Clock::now();
      const int fd = dial(r->Port());
      if (r == &clientFirst) {
        EXPECT_EQ(write(fd, "x", 1), 1);
      }
      EXPECT_EQ(readN(fd, 1).size(), 1u);
      const double took = ms(Clock::now() - t0).count();
      close(fd);
      return took;
    });
    EXPECT_GE(best, 2 * rtt - 0.1) << (r == &clientFirst ? "client first" : "server first");
    EXPECT_LT(best, 3 * rtt) << (r == &clientFirst ? "client first" : "server first");
  }
}

// Bytes asked for by one byte reach the client a round trip plus their time on the wire later,
// intact; connections at once share the link's rate.
TEST(Relay, BulkTransferRunsAtTheRateSharedByConnections) {
  constexpr size_t kTotal = 2 << 20;
  std::string data(kTotal, '\0');
  std::mt19937 rnd(7);
  for (char& c : data) c = static_cast<char>(rnd());
  const double rtt = ms(kWifi.rtt).count();
  const double wire = static_cast<double>(kTotal) * 8 / static_cast<double>(kWifi.bitsPerSecond) * 1000;
  for (int conns : {1, 2}) {
    const size_t each = kTotal / static_cast<size_t>(conns);
    tcpServer srv([&](int fd) {
      std::string which = readN(fd, 1);
      if (which.size() == 1) {
        const size_t at = static_cast<size_t>(which[0] - '0') * each;
        EXPECT_EQ(write(fd, data.data() + at, each), static_cast<ssize_t>(each));
      }
    });
    Link link(kWifi);
    Relay relay(link, srv.Port());
    const double best = bestOf(rtt + wire * 1.05, [&] {
      std::vector<int> fds;
      for (int i = 0; i < conns; ++i) fds.push_back(dial(relay.Port()));
      std::this_thread::sleep_for(kWifi.rtt * 2);  // past the handshake
      const auto t0 = Clock::now();
      std::vector<std::thread> readers;
      for (int i = 0; i < conns; ++i) {
        readers.emplace_back([&, i] {
          const char which = static_cast<char>('0' + i);
          EXPECT_EQ(write(fds[static_cast<size_t>(i)], &which, 1), 1);
          EXPECT_TRUE(readN(fds[static_cast<size_t>(i)], each) ==
                      data.substr(static_cast<size_t>(i) * each, each))
              << "bytes changed on the way";
        });
      }
      for (auto& t : readers) t.join();
      const double took = ms(Clock::now() - t0).count();
      for (int fd : fds) close(fd);
      return took;
    });
    const double rate = static_cast<double>(kTotal) * 8 / ((best - rtt) / 1000);
    EXPECT_NEAR(rate / static_cast<double>(kWifi.bitsPerSecond), 1.0, 0.1)
        << conns << " connections took " << best << " ms for " << wire << " ms on the wire";
    EXPECT_GE(link.Bytes(Dir::Down), static_cast<int64_t>(kTotal));
  }
}

}  // namespace
}  // namespace testkit
