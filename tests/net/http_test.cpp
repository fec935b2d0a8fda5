// The HTTP client against a real HTTPS server on loopback (Python's http.server behind TLS with a
// certificate of the test CA).
#include "net/http.h"

#include <gtest/gtest.h>

#include <thread>

#include "testing/https.h"
#include "testing/servers.h"

namespace net {
namespace {

using namespace std::chrono_literals;

// All tests in the suite share one HTTPS server on loopback and a root pool that holds only its
// test CA; each client() call builds a new Client on that pool.
class HTTPTest : public ::testing::Test {
 protected:
  // An empty Failure() text means the server is serving; its port is kept to build the expected
  // Host headers and error texts.
  static void SetUpTestSuite() {
    server_ = new testkit::HTTPSServer();
    ASSERT_EQ(server_->Failure(), "");
    roots_ = new RootPool();
    roots_->AddPEM(server_->CA().CertPEM());
    port_ = server_->Port();
  }
  static void TearDownTestSuite() {
    delete server_;
    delete roots_;
  }

  static std::string url(const std::string& path, const std::string& host = "127.0.0.1") {
    return server_->URL(path, host);
  }
  // Each call makes a fresh Client; the tests that check timing pass a shorter limit.
  Client client(base::Duration timeout = 20s) const {
    return Client(ClientOptions{.timeout = timeout, .roots = roots_});
  }

  base::Context bg_ = base::Context::Background();
  static inline RootPool* roots_;
  static inline testkit::HTTPSServer* server_;
  static inline int port_;
};

TEST_F(HTTPTest, GetReturnsStatusHeadersAndBody) {
  size_t progressed = 0;
  Request req;
  req.url = url("/hello");
  // progress is called with a byte count, and the last value seen is the whole 5-byte body.
  req.progress = [&](size_t n) { progressed = n; };
  auto r = client().Do(bg_, req);
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "hello");
  EXPECT_EQ(r->ContentType(), "text/plain");
  // Header lookup ignores case, so content-LENGTH finds Content-Length; with no redirect, url is
  // the one requested.
  EXPECT_EQ(r->Header("content-LENGTH"), "5");
  EXPECT_EQ(r->url, url("/hello"));
  EXPECT_EQ(progressed, 5u);
}

TEST_F(HTTPTest, SendsDefaultAndCallerHeaders) {
  // /echo answers with the method, then each request header as a lower-cased name, a colon and the
  // value on its own line, then a blank line and the request body; the tests search that text.
  auto r = client().Get(bg_, url("/echo"), {{"Accept", "image/png"}});
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_NE(r->body.find("user-agent: Mozilla/5.0 (X11; Linux aarch64) Penwick/2.0\n"),
            std::string::npos)
      << r->body;
  EXPECT_NE(r->body.find("accept: image/png\n"), std::string::npos);
  // The Host header carries the port, because it is not the https default.
  EXPECT_NE(r->body.find("host: 127.0.0.1:" + std::to_string(port_) + "\n"), std::string::npos);
}

TEST_F(HTTPTest, PostsAnEncodedForm) {
  // Fields are sorted by name and encoded: a space becomes +, & becomes %26 and = becomes %3D.
  auto r = client().PostForm(bg_, url("/echo"), {{"scope", "a b"}, {"client_id", "x&y=z"}});
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_TRUE(r->body.starts_with("POST\n")) << r->body;
  EXPECT_NE(r->body.find("content-type: application/x-www-form-urlencoded\n"), std::string::npos);
  EXPECT_TRUE(r->body.ends_with("\n\nclient_id=x%26y%3Dz&scope=a+b")) << r->body;
}

// 4xx and 5xx answers come back as results with their bodies, not as errors.
TEST_F(HTTPTest, StatusIsTheCallersToJudge) {
  for (int status : {404, 403, 500}) {
    auto r = client().Get(bg_, url("/status/" + std::to_string(status)));
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->status, status);
    EXPECT_EQ(r->body, "status page");
  }
}

TEST_F(HTTPTest, FollowsRedirectsAsABrowserDoes) {
  // A redirect to the same host keeps the Authorization header.
  auto same = client().Get(bg_, url("/redirect?to=/echo"), {{"Authorization", "Bearer s3cret"}});
  ASSERT_TRUE(same) << same.error().text;
  EXPECT_EQ(same->url, url("/echo"));
  EXPECT_NE(same->body.find("authorization: Bearer s3cret"), std::string::npos);

  // Another host never sees the credentials.
  auto other = client().Get(bg_, url("/redirect?to=" + url("/echo", "localhost")),
                            {{"Authorization", "Bearer s3cret"}, {"Cookie", "a=b"}});
  ASSERT_TRUE(other) << other.error().text;
  EXPECT_EQ(other->url, url("/echo", "localhost"));
  EXPECT_EQ(other->body.find("s3cret"), std::string::npos) << other->body;
  EXPECT_EQ(other->body.find("cookie"), std::string::npos);

  // 303 turns a POST into a GET without its body; 307 keeps both.
  auto see = client().PostForm(bg_, url("/redirect?code=303&to=/echo"), {{"k", "v"}});
  ASSERT_TRUE(see) << see.error().text;
  // The first line of /echo's answer is the method the redirected request used.
  EXPECT_TRUE(see->body.starts_with("GET\n")) << see->body;
  EXPECT_EQ(see->body.find("k=v"), std::string::npos);
  auto keep = client().PostForm(bg_, url("/redirect?code=307&to=/echo"), {{"k", "v"}});
  ASSERT_TRUE(keep) << keep.error().text;
  EXPECT_TRUE(keep->body.starts_with("POST\n")) << keep->body;
  EXPECT_TRUE(keep->body.ends_with("k=v"));

  // A body that a 307 or 308 would carry on never goes to another site (it may hold a refresh
  // token); without a body, such a redirect is followed there as any other.
  for (const char* code : {"307", "308"}) {
    // The redirect leads to localhost on the same port, another site by host name.
    std::string elsewhere = url("/redirect?code=" + std::string(code) + "&to=" + url("/echo", "localhost"));
    auto post = client().PostForm(bg_, elsewhere, {{"refresh_token", "rt-secret"}});
    // A 307 or 308 would send the refresh_token body on to that site, so the request fails
    // instead; the same redirect with no body is followed.
    ASSERT_FALSE(post) << code;
    EXPECT_EQ(post.error().text,
              "http: not sent on to localhost:" + std::to_string(port_) +
                  ", another site than the one the request was for")
        << code;
    auto get = client().Get(bg_, elsewhere);
    ASSERT_TRUE(get) << code << ": " << get.error().text;
    EXPECT_EQ(get->url, url("/echo", "localhost"));
  }
}

TEST_F(HTTPTest, RedirectFailures) {
  struct Case {
    std::string path, err;
  } cases[] = {
      {"/loop", "http: stopped after 10 redirects"},
      {"/redirect?to=ftp://127.0.0.1/x", "only http and https are supported"},
      {"/redirect?to=javascript:alert(1)", "only http and https are supported"},
  };
  // Ten redirects are followed and an eleventh ends the request; targets with a scheme other than
  // http or https, such as ftp: or javascript:, are refused.
  for (const auto& c : cases) {
    auto r = client().Get(bg_, url(c.path));
    ASSERT_FALSE(r) << c.path;
    EXPECT_NE(r.error().text.find(c.err), std::string::npos) << c.path << ": " << r.error().text;
  }
}

TEST_F(HTTPTest, BodyLimitCountsTheBodyAsDelivered) {
  // The last argument is the body limit in bytes: a body of exactly the limit passes, and one byte
  // more fails as TooLarge, as does a body far over it.
  auto exact = client().Get(bg_, url("/big?n=100000"), {}, 100000);
  ASSERT_TRUE(exact) << exact.error().text;
  EXPECT_EQ(exact->body.size(), 100000u);

  auto over = client().Get(bg_, url("/big?n=100001"), {}, 100000);
  ASSERT_FALSE(over);
  EXPECT_TRUE(over.error().Is(base::ErrorKind::TooLarge)) << over.error().text;
  auto far = client().Get(bg_, url("/big?n=5000000"), {}, 100000);
  ASSERT_FALSE(far);
  EXPECT_TRUE(far.error().Is(base::ErrorKind::TooLarge)) << far.error().text;

  // A packed body is unpacked, and its unpacked size is what the limit counts.
  auto packed = client().Get(bg_, url("/gzip"));
  ASSERT_TRUE(packed) << packed.error().text;
  EXPECT_EQ(packed->body.size(), 7000u);
  EXPECT_TRUE(packed->body.starts_with("packed packed"));
  // A 6999-byte limit fails, because the 7000 unpacked bytes are what count.
  auto packedOver = client().Get(bg_, url("/gzip"), {}, 6999);
  ASSERT_FALSE(packedOver);
  EXPECT_TRUE(packedOver.error().Is(base::ErrorKind::TooLarge)) << packedOver.error().text;
}

// A chunk-size line (its extension) or a trailer that never ends fails as soon as it passes the
// read buffer's bound, long before the time limit, whatever the body limit.
TEST_F(HTTPTest, AnEndlessLineFailsAtOnce) {
  // The 1 MiB body limit is far above the 65536-byte line bound, so the line bound ends the read;
  // the 10 s check shows this happens well before the 20 s time limit.
  for (const char* path : {"/endless/ext", "/endless/trailer"}) {
    auto start = base::Clock::now();
    auto r = client(20s).Get(bg_, url(path), {}, 1 << 20);
    ASSERT_FALSE(r) << path;
    EXPECT_NE(r.error().text.find("http: a header or line of the answer is longer than 65536 bytes"),
              std::string::npos)
        << path << ": " << r.error().text;
    EXPECT_LT(base::Clock::now() - start, 10s) << path;
  }
}

// Refused addresses are judged after the name is resolved, so a name that leads to one is refused
// as the number is, and again at every redirect.
TEST_F(HTTPTest, RefusedAddressesAreNeverDialled) {
  const std::string why = " is not an address this connection may reach";
  // LocalAddress refuses loopback, so neither the numeric address nor localhost, which resolves to
  // it, is dialled; the text begins with the host as given and ends with the reason.
  Client local(ClientOptions{.timeout = 20s, .roots = roots_, .refuse = LocalAddress});
  for (const char* host : {"127.0.0.1", "localhost"}) {
    auto r = local.Get(bg_, url("/hello", host));
    ASSERT_FALSE(r) << host;
    EXPECT_TRUE(r.error().text.starts_with("dial tcp " + std::string(host) + ":")) << r.error().text;
    EXPECT_TRUE(r.error().text.ends_with(why)) << r.error().text;
  }
  // The server itself may be reached here; the address it redirects to may not.
  Client picky(ClientOptions{
      .timeout = 20s, .roots = roots_, .refuse = [](std::string_view ip) { return ip == "127.0.0.2"; }});
  auto direct = picky.Get(bg_, url("/hello"));
  ASSERT_TRUE(direct) << direct.error().text;
  auto redirected = picky.Get(bg_, url("/redirect?to=" + url("/hello", "127.0.0.2")));
  ASSERT_FALSE(redirected);
  EXPECT_EQ(redirected.error().text, "dial tcp 127.0.0.2:" + std::to_string(port_) + ": 127.0.0.2" + why);
}

TEST_F(HTTPTest, HeadReadsNoBody) {
  Request req;
  req.method = "HEAD";
  req.url = url("/gzip");
  // No body follows an answer to HEAD, so the client must not wait for one; the 5 s limit would
  // fail the test if it did.
  auto r = client(5s).Do(bg_, req);
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "");
}

TEST_F(HTTPTest, TimeLimitCoversTheBody) {
  auto start = base::Clock::now();
  // /stall starts an answer and then stops sending, so the 1 s limit runs out while the body is
  // being read.
  auto r = client(1s).Get(bg_, url("/stall"));
  ASSERT_FALSE(r);
  // The answer had begun: it was cut off, by the time limit, which its text names.
  EXPECT_TRUE(r.error().Is(base::ErrorKind::CutOff)) << r.error().text;
  EXPECT_NE(r.error().text.find("i/o timeout"), std::string::npos) << r.error().text;
  EXPECT_LT(base::Clock::now() - start, 10s);
}

TEST_F(HTTPTest, CancelEndsARequestInProgress) {
  // The cancel comes from another thread 300 ms in, while /stall holds the request open; the kind
  // is Cancelled, not a time-out.
  base::Context ctx = bg_.WithCancel();
  std::thread stop([&] {
    std::this_thread::sleep_for(300ms);
    ctx.Cancel();
  });
  auto r = client().Get(ctx, url("/stall"));
  stop.join();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(base::ErrorKind::Cancelled)) << r.error().text;

  // A server that is not there fails before any answer began.
  testkit::Blackhole hole;
  // The blackhole never completes a connection, so the 1 s limit runs out while dialling, and the
  // kind is TimedOut rather than CutOff.
  auto unreached = client(1s).Get(bg_, "https://" + hole.Address() + "/x");
  ASSERT_FALSE(unreached);
  EXPECT_TRUE(unreached.error().Is(base::ErrorKind::TimedOut)) << unreached.error().text;
  EXPECT_NE(unreached.error().text.find("dial tcp"), std::string::npos) << unreached.error().text;
}

TEST_F(HTTPTest, UntrustedCertificateIsRefused) {
  // An empty root pool trusts no certificate, so the server's certificate from the test CA fails
  // verification.
  RootPool strangers;
  Client c(ClientOptions{.roots = &strangers});
  auto r = c.Get(bg_, url("/hello"));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text.find("tls: failed to verify certificate"), std::string::npos)
      << r.error().text;
}

TEST_F(HTTPTest, FileNameOfADownload) {
  // FileName gives the download's name with its space kept.
  auto r = client().Get(bg_, url("/pdf"));
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(r->FileName(), "report 1.pdf");
  EXPECT_EQ(r->ContentType(), "application/pdf");
}

TEST(HTTPRequest, RefusesHeadersThatWouldSplitTheRequest) {
  // The error names a line break rather than a refused connection to port 1, so the header is
  // judged before anything is dialled.
  Client c;
  auto r =
      c.Get(base::Context::Background(), "http://127.0.0.1:1/", {{"X-A", "ok\r\nInjected: yes"}});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text.find("line break"), std::string::npos) << r.error().text;
}

struct ResolveCase {
  std::string base, ref, want;
};

TEST(URL, ParseAndResolve) {
  // Resolution drops the base's query and the reference's fragment; "//b.org/c" keeps only the
  // scheme; scheme and host are lower-cased and the default port 443 dropped; IPv6 brackets and
  // the port stay.
  const ResolveCase cases[] = {
      {"https://a.org/x/y?q", "/z", "https://a.org/z"},
      {"https://a.org/x/y?q", "z?k=1#frag", "https://a.org/x/z?k=1"},
      {"https://a.org/x/y?q", "?p", "https://a.org/x/y?p"},
      {"https://a.org:8443/x", "//b.org/c", "https://b.org/c"},
      {"http://a.org/x", "HTTPS://B.org:443/c", "https://b.org/c"},
      {"http://[::1]:8080/x", "y", "http://[::1]:8080/y"},
  };
  for (const auto& c : cases) {
    auto b = ParseURL(c.base);
    ASSERT_TRUE(b) << c.base;
    auto r = ResolveURL(*b, c.ref);
    ASSERT_TRUE(r) << c.ref << ": " << r.error().text;
    EXPECT_EQ(r->String(), c.want) << c.ref;
  }
  // Refused in turn: a scheme other than http or https, user info, port 0, a space in the path, no
  // scheme, and an empty host.
  for (const char* badURL : {"ftp://a.org/", "https://user:pw@a.org/", "https://a.org:0/",
                             "https://a.org/x y", "a.org/x", "https:///x"}) {
    EXPECT_FALSE(ParseURL(badURL)) << badURL;
  }
}

TEST(URL, FormEncoding) {
  // Keys come out sorted; é becomes its two UTF-8 bytes percent-encoded, and + itself becomes %2B
  // so that it is not read back as a space.
  EXPECT_EQ(EncodeForm({{"z", "1"}, {"a", "x y/é"}, {"m", "a+b&c=d"}}),
            "a=x+y%2F%C3%A9&m=a%2Bb%26c%3Dd&z=1");
}

}  // namespace
}  // namespace net
