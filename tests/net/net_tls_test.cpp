// TLS streams against an in-process TLS server with certificates of a throw-away CA: a good
// chain passes, every bad one is refused, and deadlines, Close and cancel break a stalled read.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "net/net.h"
#include "testing/servers.h"
#include "testing/testca.h"

namespace net {
namespace {

using namespace base;

using namespace std::chrono_literals;

// Server handler that writes back each line it reads. It stops at end of input or at the first
// failed write, so the client gets its own bytes back.
void echoLines(testkit::ServerConn& c) {
  while (auto line = c.ReadLine()) {
    if (!c.Write(*line)) return;
  }
}

// Reads in chunks of up to 64 bytes until at least n bytes have arrived. On a read error it
// returns what it has so far plus the error text in angle brackets. For example, 3 bytes then end
// of stream give those 3 bytes followed by "<EOF>", so a failed comparison shows where and why the
// stream stopped.
std::string readN(Stream& s, size_t n) {
  std::string got;
  char buf[64];
  while (got.size() < n) {
    auto r = s.Read(buf);
    if (!r) return got + "<" + r.error().text + ">";
    got.append(buf, *r);
  }
  return got;
}

// Each test gets a fresh throw-away CA, and roots_ trusts that CA alone. Certificates issued by
// ca_ verify; those of any other CA do not.
class TLSTest : public ::testing::Test {
 protected:
  TLSTest() { roots_.AddPEM(ca_.CertPEM()); }
  testkit::TestCA ca_;
  RootPool roots_;
};

TEST_F(TLSTest, RootPoolCountsCertificatesAndSkipsText) {
  RootPool p;
  testkit::TestCA other("Other CA");
  // Headers, blank lines and titles around the PEM blocks must be skipped. AddPEM returns how many
  // certificates it added: 2 for this bundle, 0 for text holding none.
  std::string bundle = "# a header\n\nFirst CA\n========\n" + ca_.CertPEM() +
                       "\nSecond CA\n=========\n" + other.CertPEM();
  EXPECT_EQ(p.AddPEM(bundle), 2u);
  EXPECT_EQ(p.AddPEM("no certificates here"), 0u);
}

TEST_F(TLSTest, VerifiedByNameAndByAddress) {
  testkit::TLSServer srv(ca_.Issue(), echoLines);
  // One default certificate must verify both when dialed by name and by the loopback literal, and
  // each stream must echo a full line.
  for (std::string host : {"localhost", "127.0.0.1"}) {
    auto s = DialTLS(Context::Background(), host + ":" + std::to_string(srv.Port()), 20s, roots_);
    ASSERT_TRUE(s) << host << ": " << s.error().text;
    ASSERT_TRUE((*s)->Write("ping\r\n"));
    EXPECT_EQ(readN(**s, 6), "ping\r\n");
  }
}

TEST_F(TLSTest, PeerCloseIsEOF) {
  testkit::TLSServer srv(ca_.Issue(), [](testkit::ServerConn& c) { c.Write("* OK hi\r\n"); });
  auto s = DialTLS(Context::Background(), srv.Address(), 20s, roots_);
  ASSERT_TRUE(s) << s.error().text;
  EXPECT_EQ(readN(**s, 9), "* OK hi\r\n");
  char buf[8];
  // The handler has returned and the server has closed. After the greeting, Read must report an
  // error whose text is exactly "EOF".
  auto r = (*s)->Read(buf);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "EOF");
}

// One refusal case: a label for failure messages, a function that issues the server's certificate
// from the fixture's CA, and a substring the dial error must contain.
struct Refusal {
  const char* name;
  std::function<testkit::KeyPair(const testkit::TestCA& ca)> cert;
  const char* want;
};

TEST_F(TLSTest, BadCertificatesAreRefused) {
  testkit::TestCA stranger("Untrusted CA");
  const Refusal cases[] = {
      {"other host name",
       [](const testkit::TestCA& ca) {
         return ca.Issue({.dnsNames = {"mail.other.test"}, .ips = {}});
       },
       "hostname mismatch"},
      {"untrusted CA", [&](const testkit::TestCA&) { return stranger.Issue(); },
       "unable to get local issuer certificate"},
      {"expired",
       [](const testkit::TestCA& ca) {
         return ca.Issue(
             {.notBefore = std::chrono::hours(-72), .notAfter = std::chrono::hours(-24)});
       },
       "certificate has expired"},
      {"not yet valid",
       [](const testkit::TestCA& ca) {
         return ca.Issue({.notBefore = std::chrono::hours(24), .notAfter = std::chrono::hours(48)});
       },
       "certificate is not yet valid"},
  };
  // Each case runs its own server. The dial must fail with the verification reason in its text and
  // without "dial", so a bad certificate is not reported as a connection failure.
  for (const auto& c : cases) {
    testkit::TLSServer srv(c.cert(ca_), echoLines);
    auto s = DialTLS(Context::Background(), "localhost:" + std::to_string(srv.Port()), 20s, roots_);
    ASSERT_FALSE(s) << c.name;
    EXPECT_NE(s.error().text.find(c.want), std::string::npos) << c.name << ": " << s.error().text;
    EXPECT_EQ(s.error().text.find("dial"), std::string::npos) << c.name << ": " << s.error().text;
  }
}

TEST_F(TLSTest, AddressChecksTheAddressNotAName) {
  // The certificate names localhost but a different loopback address. Dialing srv.Address() must
  // be checked against the certificate's addresses and refused, even though the name alone would
  // match.
  testkit::TLSServer srv(ca_.Issue({.dnsNames = {"localhost"}, .ips = {"127.0.0.2"}}), echoLines);
  auto s = DialTLS(Context::Background(), srv.Address(), 20s, roots_);
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().text.find("IP address mismatch"), std::string::npos) << s.error().text;
}

// A listener that never accepts: the kernel completes the TCP connect, and then nothing answers
// the handshake.
TEST(DialTLS, SilentPeerTimesOutInHandshake) {
  testkit::TestCA ca;
  RootPool roots;
  roots.AddPEM(ca.CertPEM());
  // Binding with a zeroed port lets the kernel choose a free loopback port, which getsockname then
  // reads back into a.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  // The socket listens but never accepts: the TCP connect completes and the handshake gets no
  // answer, so only the 300ms limit can end the dial.
  ASSERT_EQ(listen(fd, 4), 0);
  auto s = DialTLS(Context::Background(), "127.0.0.1:" + std::to_string(ntohs(a.sin_port)), 300ms,
                   roots);
  // The listener is closed only after DialTLS returns, so it stays up for the whole attempt.
  close(fd);
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().Is(ErrorKind::TimedOut)) << s.error().text;
  EXPECT_NE(s.error().text.find("i/o timeout"), std::string::npos) << s.error().text;
}

// Its server handler only waits for the client to close and never writes. Any client Read
// therefore blocks until a deadline, Close or cancel ends it.
class StalledTest : public TLSTest {
 protected:
  StalledTest() : srv_(ca_.Issue(), [](testkit::ServerConn& c) { c.WaitForClose(); }) {}
  Result<std::unique_ptr<Stream>> dial() {
    return DialTLS(Context::Background(), srv_.Address(), 20s, roots_);
  }
  testkit::TLSServer srv_;
};

TEST_F(StalledTest, ReadDeadlineGivesTimeout) {
  auto s = dial();
  ASSERT_TRUE(s) << s.error().text;
  (*s)->SetDeadline(Clock::now() + 200ms);
  char buf[8];
  // The read must end once the deadline passes, as a TimedOut error with "i/o timeout" in its
  // text.
  auto r = (*s)->Read(buf);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(ErrorKind::TimedOut));
  EXPECT_NE(r.error().text.find("i/o timeout"), std::string::npos) << r.error().text;
  // A later deadline lets the stream be used again.
  (*s)->SetDeadline(std::nullopt);
  // After the deadline is cleared, a write succeeds, so a timeout leaves the stream usable.
  EXPECT_TRUE((*s)->Write("still here\r\n"));
}

TEST_F(StalledTest, CancelBreaksAReadInProgress) {
  auto s = dial();
  ASSERT_TRUE(s) << s.error().text;
  Context ctx = Context::Background().WithCancel();
  // While the watch lives, cancelling ctx must break a Read already blocked on this stream.
  CancelWatch watch(ctx, **s);
  auto reader = std::async(std::launch::async, [&] {
    char buf[8];
    return (*s)->Read(buf);
  });
  // The pause lets the reader reach its blocking Read before the cancel. Without it the cancel
  // could land first, and the test would not check a read in progress.
  std::this_thread::sleep_for(100ms);
  ctx.Cancel();
  // No deadline is set: only the cancel can end this read.
  auto r = reader.get();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(ErrorKind::Cancelled)) << r.error().text;
  // After the cancel the whole stream is unusable, writes included.
  EXPECT_FALSE((*s)->Write("x"));
}

TEST_F(StalledTest, CloseFromAnotherThreadBreaksARead) {
  auto s = dial();
  ASSERT_TRUE(s) << s.error().text;
  auto reader = std::async(std::launch::async, [&] {
    char buf[8];
    return (*s)->Read(buf);
  });
  std::this_thread::sleep_for(100ms);
  (*s)->Close();
  (*s)->Close();  // idempotent
  auto r = reader.get();
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text.find("closed"), std::string::npos) << r.error().text;
}

TEST_F(StalledTest, WatchGoneMeansCancelLeavesStreamAlone) {
  auto s = dial();
  ASSERT_TRUE(s) << s.error().text;
  Context ctx = Context::Background().WithCancel();
  { CancelWatch watch(ctx, **s); }
  ctx.Cancel();
  EXPECT_TRUE((*s)->Write("after\r\n"));
}

// Writing to a peer that has gone must fail as an error value, never kill the process by a
// broken-pipe signal.
TEST_F(TLSTest, WriteAfterPeerLeftIsAnError) {
  std::promise<void> gone;
  // The handler signals and returns, after which the server closes the connection.
  testkit::TLSServer srv(ca_.Issue(), [&](testkit::ServerConn&) { gone.set_value(); });
  auto s = DialTLS(Context::Background(), srv.Address(), 20s, roots_);
  ASSERT_TRUE(s) << s.error().text;
  gone.get_future().wait();
  Status st = Ok();
  std::string block(16384, 'x');
  // The server closes just after the handler returns; keep writing until that shows.
  for (int i = 0; i < 1000 && st; ++i) {
    st = (*s)->Write(block);
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().text.find("write"), std::string::npos) << st.error().text;
}

}  // namespace
}  // namespace net
