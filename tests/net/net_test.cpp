// TCP dialling, address splitting and the resolver hook, against real sockets on loopback.
#include "net/net.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <thread>

#include "net/netfd.h"
#include "testing/servers.h"

namespace net {
namespace {

using namespace base;

using namespace std::chrono_literals;

struct SplitCase {
  std::string in, host, port, err;
};

// An empty err means the split must succeed, and "[::1]:" is accepted with an empty port; an
// unbracketed IPv6 address is refused because its colons cannot be told apart from the port
// separator.
TEST(SplitHostPort, Table) {
  const SplitCase cases[] = {
      {"imap.example.com:993", "imap.example.com", "993", ""},
      {"127.0.0.1:53", "127.0.0.1", "53", ""},
      {"[2001:db8::1]:5353", "2001:db8::1", "5353", ""},
      {"[::1]:", "::1", "", ""},
      {"example.com", "", "", "missing port in address"},
      {"2001:db8::1", "", "", "too many colons in address"},
      {"[::1]", "", "", "missing port in address"},
      {"[::1:53", "", "", "missing ']' in address"},
      {"[::1]x:53", "", "", "missing port in address"},
  };
  for (const auto& c : cases) {
    auto r = SplitHostPort(c.in);
    if (c.err.empty()) {
      ASSERT_TRUE(r) << c.in << ": " << r.error().text;
      EXPECT_EQ(r->first, c.host) << c.in;
      EXPECT_EQ(r->second, c.port) << c.in;
    } else {
      ASSERT_FALSE(r) << c.in;
      EXPECT_NE(r.error().text.find(c.err), std::string::npos) << c.in << ": " << r.error().text;
    }
  }
}

TEST(ErrnoError, KindsCallersTellApart) {
  const struct {
    int err;
    ErrorKind kind;
    const char* text;
  } cases[] = {
      {ECONNREFUSED, ErrorKind::ConnectionRefused, "dial: connection refused"},
      {ENETUNREACH, ErrorKind::Unreachable, "dial: network is unreachable"},
      {EHOSTUNREACH, ErrorKind::Unreachable, "dial: no route to host"},
      {ENETDOWN, ErrorKind::Unreachable, "dial: network is down"},
      {ETIMEDOUT, ErrorKind::TimedOut, "dial: connection timed out"},
      {EMFILE, ErrorKind::Failed, "dial: too many open files"},
  };
  for (const auto& c : cases) {
    // The operation name is put before the system's text for the errno; the three unreachable
    // codes share Unreachable, and EMFILE, which has no kind of its own, is Failed.
    Error e = netfd::ErrnoError("dial", c.err);
    EXPECT_EQ(e.text, c.text);
    EXPECT_TRUE(e.Is(c.kind)) << c.text;
  }
}

// A plain TCP listener that echoes one read back, for the dial tests.
class Echo {
 public:
  // Binds an ephemeral loopback port and serves one connection on a thread: one read is echoed
  // back, then the close reaches the client as end of stream.
  Echo() {
    fd_ = testkit::BindLoopback(SOCK_STREAM, 0);
    port_ = testkit::LocalPort(fd_);
    listen(fd_, 4);
    thread_ = std::thread([this] {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char buf[256];
      ssize_t n = read(c, buf, sizeof buf);
      if (n > 0) (void)!write(c, buf, static_cast<size_t>(n));
      close(c);
    });
  }
  // shutdown wakes the thread if it is still blocked in accept, so join cannot hang when no client
  // came; accept then fails and the thread returns.
  ~Echo() {
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
  }
  int Port() const { return port_; }

 private:
  int fd_, port_;
  std::thread thread_;
};

TEST(DialTCP, EchoesThenEOF) {
  Echo echo;
  auto s = DialTCP(Context::Background(), "127.0.0.1:" + std::to_string(echo.Port()), 10s);
  ASSERT_TRUE(s) << s.error().text;
  ASSERT_TRUE((*s)->Write("hello"));
  std::string got;
  char buf[16];
  // Reads repeat until five bytes have arrived, since TCP may deliver the echo in parts.
  while (got.size() < 5) {
    auto n = (*s)->Read(buf);
    ASSERT_TRUE(n) << n.error().text;
    got.append(buf, *n);
  }
  EXPECT_EQ(got, "hello");
  // The echo thread has closed the connection, so the next read reports end of stream as an error
  // with the text EOF.
  auto end = (*s)->Read(buf);
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error().text, "EOF");
}

TEST(DialTCP, RefusedNamesDialAndCause) {
  // Nothing listens on a FreePort port, so the connect is refused; the text is "dial tcp", the
  // address, then the cause.
  int port = testkit::FreePort();
  auto s = DialTCP(Context::Background(), "127.0.0.1:" + std::to_string(port), 10s);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text, "dial tcp 127.0.0.1:" + std::to_string(port) + ": connection refused");
  EXPECT_TRUE(s.error().Is(ErrorKind::ConnectionRefused));
}

TEST(DialTCP, LookupFailureSaysNoSuchHost) {
  // SetResolver replaces name lookup for the whole process until it is reset with nullptr; the
  // reset comes before the asserts, so a failure cannot leave the hook set for later tests.
  SetResolver([](const Context&, const std::string& host) -> Result<std::vector<std::string>> {
    return std::unexpected(NoSuchHost(host));
  });
  auto s = DialTCP(Context::Background(), "nowhere.test:993", 10s);
  SetResolver(nullptr);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text, "dial tcp: lookup nowhere.test: no such host");
  EXPECT_TRUE(s.error().Is(ErrorKind::NoSuchHost));
}

TEST(DialTCP, TriesEveryResolvedAddressInTurn) {
  Echo echo;
  // The first address refuses; the dial goes on to the second.
  SetResolver([](const Context&, const std::string&) -> Result<std::vector<std::string>> {
    return std::vector<std::string>{"127.0.0.2", "127.0.0.1"};
  });
  int closedPort = echo.Port();
  auto s = DialTCP(Context::Background(), "both.test:" + std::to_string(closedPort), 10s);
  SetResolver(nullptr);
  ASSERT_TRUE(s) << s.error().text;
}

TEST(Resolve, SystemResolverAndAddresses) {
  // A literal address comes back as itself; an empty name fails as NoSuchHost with no host in the
  // text.
  auto ip = Resolve(Context::Background(), "2001:db8::7");
  ASSERT_TRUE(ip);
  EXPECT_EQ(*ip, std::vector<std::string>{"2001:db8::7"});
  auto local = Resolve(Context::Background(), "localhost");
  ASSERT_TRUE(local) << local.error().text;
  EXPECT_FALSE(local->empty());
  auto nameless = Resolve(Context::Background(), "");
  ASSERT_FALSE(nameless);
  EXPECT_EQ(nameless.error().text, "lookup: no such host");
  EXPECT_TRUE(nameless.error().Is(ErrorKind::NoSuchHost));
  // The system's lookup cannot be stopped, but the caller stops waiting for it.
  Context ctx = Context::Background().WithCancel();
  ctx.Cancel();
  // The context is already cancelled, so Resolve fails as Cancelled instead of waiting for the
  // lookup.
  auto cancelled = Resolve(ctx, "localhost");
  ASSERT_FALSE(cancelled);
  EXPECT_TRUE(cancelled.error().Is(ErrorKind::Cancelled)) << cancelled.error().text;
}

TEST(DialTCP, ConnectThatNeverCompletesTimesOut) {
  // The blackhole completes no connection, so the 300 ms budget runs out in connect.
  testkit::Blackhole hole;
  auto s = DialTCP(Context::Background(), hole.Address(), 300ms);
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().Is(ErrorKind::TimedOut)) << s.error().text;
  EXPECT_EQ(s.error().text, "dial tcp " + hole.Address() + ": i/o timeout");
}

TEST(DialTCP, CancelStopsAConnectInProgress) {
  testkit::Blackhole hole;
  Context ctx = Context::Background().WithCancel();
  // The dial runs on another thread with 60 s to spare, so only the cancel 100 ms in can end it.
  auto dial = std::async(std::launch::async, [&] { return DialTCP(ctx, hole.Address(), 60s); });
  std::this_thread::sleep_for(100ms);
  ctx.Cancel();
  auto s = dial.get();
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().Is(ErrorKind::Cancelled)) << s.error().text;
  EXPECT_NE(s.error().text.find("dial"), std::string::npos) << s.error().text;
}

// An address that never answers gets only its share of the time, so the next one is reached.
TEST(DialTCP, SilentAddressLeavesTimeForTheNext) {
  testkit::Blackhole hole("127.0.0.1");
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(hole.Port()));
  a.sin_addr.s_addr = htonl(0x7f000002);  // 127.0.0.2, same port
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(fd, 4), 0);
  SetResolver([](const Context&, const std::string&) -> Result<std::vector<std::string>> {
    return std::vector<std::string>{"127.0.0.1", "127.0.0.2"};
  });
  // The resolver lists the silent address first, and 6 s must cover both, so the first must give
  // up early enough for the second to connect.
  auto s = DialTCP(Context::Background(), "two.test:" + std::to_string(hole.Port()), 6s);
  SetResolver(nullptr);
  close(fd);
  EXPECT_TRUE(s) << s.error().text;
}

TEST(DialTCP, CancelledContextIsCancelled) {
  Context ctx = Context::Background().WithCancel();
  ctx.Cancel();
  // An already cancelled context fails as Cancelled, not as a refusal from port 1.
  auto s = DialTCP(ctx, "127.0.0.1:1", 10s);
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().Is(ErrorKind::Cancelled)) << s.error().text;
  EXPECT_NE(s.error().text.find("dial"), std::string::npos);
}

TEST(DialTCP, BadAddressesFailAsDial) {
  // No port, a service name instead of a number, and a port above 65535; each fails with text that
  // begins with "dial tcp".
  for (const char* a : {"127.0.0.1", "127.0.0.1:http", "127.0.0.1:70000"}) {
    auto s = DialTCP(Context::Background(), a, 1s);
    ASSERT_FALSE(s) << a;
    EXPECT_EQ(s.error().text.rfind("dial tcp", 0), 0u) << s.error().text;
  }
}

TEST(LocalAddress, ThisMachineAndItsNetworksButNothingElse) {
  struct Case {
    const char* ip;
    bool local;
  } cases[] = {
      {"127.0.0.1", true},        {"127.255.255.254", true},  {"0.0.0.0", true},
      {"10.1.2.3", true},         {"172.16.0.1", true},       {"172.31.255.255", true},
      {"192.168.1.20", true},     {"169.254.169.254", true},  {"::1", true},
      {"::", true},               {"fe80::1", true},          {"febf::1", true},
      {"fc00::1", true},          {"fd12:3456::1", true},     {"::ffff:192.168.0.1", true},
      {"::ffff:127.0.0.1", true}, {"172.15.255.255", false},  {"172.32.0.1", false},
      {"192.169.0.1", false},     {"8.8.8.8", false},         {"100.64.0.1", false},
      {"fec0::1", false},         {"::ffff:8.8.8.8", false},  {"2001:4860:4860::8888", false},
      {"not an address", false},
  };
  for (const auto& c : cases) EXPECT_EQ(LocalAddress(c.ip), c.local) << c.ip;
}

}  // namespace
}  // namespace net
