// Lookups against real DNS servers (dnsmasq) and silent ones on loopback: answers, rotation
// between servers, failing over, and the first error when nobody answers.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

#include "dnsfix/dnsfix.h"
#include "testing/servers.h"

namespace dnsfix {
namespace {

using namespace std::chrono_literals;
using List = std::vector<std::string>;

// A dnsmasq on 127.0.0.1 that answers test.penwick with answer and says nx.penwick does not exist.
class Dnsmasq {
 public:
  Dnsmasq(const testkit::TempDir& dir, const std::string& answer)
      : port_(testkit::FreePort()),
        proc_({"dnsmasq", "--no-daemon", "--conf-file=/dev/null", "--port=" + std::to_string(port_),
               "--listen-address=127.0.0.1", "--bind-interfaces", "--no-resolv", "--no-hosts",
               "--address=/test.penwick/" + answer, "--address=/nx.penwick/", "--user=root",
               "--pid-file", "--log-facility=-"},
              dir.File("dnsmasq-" + std::to_string(port_) + ".log")) {
    // dnsmasq serves TCP on the same port: once that answers, UDP does too.
    ready_ = testkit::WaitForTCP(port_);
  }
  bool Ready() const { return ready_; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int port_;
  testkit::Process proc_;
  bool ready_;
};

// A UDP socket that takes queries and never answers; counts what it was sent.
class Silent {
 public:
  Silent() {
    fd_ = testkit::BindLoopback(SOCK_DGRAM | SOCK_NONBLOCK, 0);
    port_ = testkit::LocalPort(fd_);
  }
  ~Silent() { close(fd_); }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  // Waits until a query has arrived, without taking it.
  bool WaitQuery(std::chrono::milliseconds timeout) {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, static_cast<int>(timeout.count())) == 1;
  }
  // Queries received since the last call.
  int Drain() {
    int n = 0;
    char buf[1500];
    while (recv(fd_, buf, sizeof buf, 0) >= 0) ++n;
    return n;
  }

 private:
  int fd_, port_;
};

class ResolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hosts_ = dir_.File("hosts");
    std::ofstream(hosts_) << "127.0.0.1 localhost\n::1 localhost ip6-localhost\n"
                          << "127.0.0.5 Mail.Local.Test # kept by hand\n";
  }
  Options opts(std::chrono::milliseconds perServer = 5000ms) {
    return Options{.perServer = perServer, .hostsPath = hosts_};
  }
  testkit::TempDir dir_;
  std::string hosts_;
  base::Context bg_ = base::Context::Background();
};

TEST_F(ResolverTest, AnswersAndNoSuchHost) {
  Dnsmasq dns(dir_, "127.0.0.9");
  ASSERT_TRUE(dns.Ready());
  auto r = NewResolver({dns.Address()}, opts());
  auto got = r(bg_, "test.penwick");
  ASSERT_TRUE(got) << got.error().text;
  EXPECT_EQ(*got, List{"127.0.0.9"});
  auto nx = r(bg_, "nx.penwick");
  ASSERT_FALSE(nx);
  EXPECT_EQ(nx.error().text, "lookup nx.penwick: no such host");
  EXPECT_TRUE(nx.error().Is(base::ErrorKind::NoSuchHost));
}

TEST_F(ResolverTest, HostsFileAnswersFirst) {
  Silent silent;
  auto r = NewResolver({silent.Address()}, opts(200ms));
  auto got = r(bg_, "localhost");
  ASSERT_TRUE(got) << got.error().text;
  EXPECT_EQ(*got, (List{"127.0.0.1", "::1"}));
  got = r(bg_, "mail.local.test");
  ASSERT_TRUE(got) << got.error().text;
  EXPECT_EQ(*got, List{"127.0.0.5"});
  EXPECT_EQ(silent.Drain(), 0);
}

TEST_F(ResolverTest, SuccessiveLookupsStartAtSuccessiveServers) {
  Dnsmasq one(dir_, "127.0.0.9"), two(dir_, "127.0.0.10");
  ASSERT_TRUE(one.Ready() && two.Ready());
  auto r = NewResolver({one.Address(), two.Address()}, opts());
  for (const char* want : {"127.0.0.9", "127.0.0.10", "127.0.0.9"}) {
    auto got = r(bg_, "test.penwick");
    ASSERT_TRUE(got) << got.error().text;
    EXPECT_EQ(*got, List{want});
  }
}

TEST_F(ResolverTest, SilentServerIsPassedOver) {
  Silent silent;
  Dnsmasq dns(dir_, "127.0.0.9");
  ASSERT_TRUE(dns.Ready());
  auto r = NewResolver({silent.Address(), dns.Address()}, opts(1000ms));
  // The first lookup asks the silent server, waits its time out, then the answering one.
  auto got = r(bg_, "test.penwick");
  ASSERT_TRUE(got) << got.error().text;
  EXPECT_EQ(*got, List{"127.0.0.9"});
  EXPECT_GT(silent.Drain(), 0);
  // The second starts at the answering server and never reaches the silent one.
  got = r(bg_, "test.penwick");
  ASSERT_TRUE(got) << got.error().text;
  EXPECT_EQ(silent.Drain(), 0);
}

TEST_F(ResolverTest, AllSilentGivesTheFirstServersError) {
  Silent a, b;
  auto r = NewResolver({a.Address(), b.Address()}, opts(500ms));
  auto got = r(bg_, "test.penwick");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text, "lookup test.penwick on " + a.Address() + ": i/o timeout");
  EXPECT_TRUE(got.error().Is(base::ErrorKind::TimedOut));
  EXPECT_GT(a.Drain(), 0);
  EXPECT_GT(b.Drain(), 0);
}

TEST_F(ResolverTest, CancelEndsALookupInProgress) {
  Silent silent;
  auto r = NewResolver({silent.Address()}, opts(60000ms));
  base::Context ctx = bg_.WithCancel();
  auto lookup = std::async(std::launch::async, [&] { return r(ctx, "test.penwick"); });
  std::this_thread::sleep_for(100ms);
  ctx.Cancel();
  auto got = lookup.get();
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().Is(base::ErrorKind::Cancelled)) << got.error().text;
}

// The context runs its cancel callbacks outside its lock, so the lookup's callback may run after
// the lookup has ended. It must not write into the descriptor the lookup woke on: by then that
// number may belong to a new socket of the program.
TEST_F(ResolverTest, LateCancelCallbackWritesIntoNoReusedDescriptor) {
  Silent silent;
  auto r = NewResolver({silent.Address()}, opts(60000ms));
  base::Context ctx = bg_.WithCancel();
  // Registered before the lookup's own callback, so the cancel runs it first: it holds the
  // lookup's callback back until the lookup has returned and its descriptors were reused.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  ctx.OnCancel([released] { released.wait(); });
  auto lookup = std::async(std::launch::async, [&] { return r(ctx, "test.penwick"); });
  ASSERT_TRUE(silent.WaitQuery(10s));  // asked: its cancel callback is registered
  auto canceller = std::async(std::launch::async, [&] { ctx.Cancel(); });
  auto got = lookup.get();  // the lookup sees the cancelled context on its own
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().Is(base::ErrorKind::Cancelled)) << got.error().text;
  // New descriptors take the lowest free numbers, those the lookup just gave back.
  std::vector<int> fresh;
  for (int i = 0; i < 8; i++) fresh.push_back(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  release.set_value();
  canceller.get();
  for (int fd : fresh) {
    uint64_t v = 0;
    EXPECT_LT(read(fd, &v, sizeof v), 0) << "descriptor " << fd << " was written to";
    close(fd);
  }
}

// Install with MAIL_DNS: every lookup and dial of the program goes through the named server.
TEST_F(ResolverTest, InstallRoutesTheProgramsLookups) {
  Dnsmasq dns(dir_, "127.0.0.9");
  ASSERT_TRUE(dns.Ready());
  std::string conf = dir_.File("resolv.conf");
  std::ofstream(conf) << "";
  net::SetResolver(
      [](const base::Context&, const std::string&) -> base::Result<std::vector<std::string>> {
        return List{"192.0.2.1"};
      });

  setenv("MAIL_DNS", "System", 1);
  Install(conf);
  auto got = net::Resolve(bg_, "test.penwick");
#if defined(PENWICK_NO_NSS)
  // The static build asks the system's servers itself: resolv.conf names none here.
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text, "lookup test.penwick: no DNS servers");
  std::ofstream(conf) << "nameserver " << dns.Address() << "\n";
  Install(conf);
  got = net::Resolve(bg_, "test.penwick");
  ASSERT_TRUE(got) << got.error().text;
  EXPECT_EQ(*got, List{"127.0.0.9"}) << "MAIL_DNS=system asks the servers of resolv.conf";
  std::ofstream(conf) << "";
#else
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, List{"192.0.2.1"}) << "MAIL_DNS=system must leave the resolver alone";
#endif

  setenv("MAIL_DNS", dns.Address().c_str(), 1);
  Install(conf);
  got = net::Resolve(bg_, "test.penwick");
  ASSERT_TRUE(got) << got.error().text;
  EXPECT_EQ(*got, List{"127.0.0.9"});
  auto dial = net::DialTCP(bg_, "nx.penwick:993", std::chrono::seconds(20));
  ASSERT_FALSE(dial);
  EXPECT_EQ(dial.error().text, "dial tcp: lookup nx.penwick: no such host");
  EXPECT_TRUE(dial.error().Is(base::ErrorKind::NoSuchHost));

  unsetenv("MAIL_DNS");
  net::SetResolver(nullptr);
}

}  // namespace
}  // namespace dnsfix
