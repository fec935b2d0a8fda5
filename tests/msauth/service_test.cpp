// The sign-in dialogue against a local token service over verified TLS: every way a device-code
// sign-in ends, the pauses between polls, renewal near expiry, and a refused refresh token.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "base/files.h"
#include "msauth/msauth.h"
#include "testing/token_service.h"

namespace msauth {
namespace {

using namespace std::chrono_literals;

class ServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ = new testkit::TokenService();
    roots_ = new net::RootPool();
    roots_->AddPEM(service_->CA().CertPEM());
  }
  static void TearDownTestSuite() {
    delete roots_;
    delete service_;
  }

  // A client of the local service for the scenario the client ID names. Pauses between polls
  // are recorded and cut short, so a test sees the intervals without waiting them out.
  Client client(const std::string& id, absl::Duration timeout = absl::Seconds(20)) {
    Client c;
    c.HTTP = net::Client(net::ClientOptions{.timeout = absl::ToChronoNanoseconds(timeout), .roots = roots_});
    c.Authority = service_->Authority();
    c.ClientID = id;
    c.Pause = [this](const base::Context& ctx, absl::Duration d) {
      std::lock_guard<std::mutex> hold(mu_);
      pauses_.push_back(d);
      return ctx.Done();
    };
    return c;
  }

  // A whole sign-in: a code, then polling until it ends.
  base::Result<Token> signIn(const Client& c) {
    Code code = PW_TRY(c.Start(bg_));
    return c.Wait(bg_, code);
  }

  std::vector<absl::Duration> pauses() {
    std::lock_guard<std::mutex> hold(mu_);
    return pauses_;
  }

  base::Context bg_ = base::Context::Background();
  std::mutex mu_;
  std::vector<absl::Duration> pauses_;
  testkit::TempDir dir_;
  static inline testkit::TokenService* service_;
  static inline net::RootPool* roots_;
};

TEST_F(ServiceTest, CodeCarriesWhatTheUserNeeds) {
  absl::Time before = absl::Now();
  auto code = client("granted").Start(bg_);
  ASSERT_TRUE(code) << code.error().text;
  EXPECT_EQ(code->UserCode.size(), 8u);
  EXPECT_EQ(code->URL, "https://127.0.0.1/devicelogin");
  EXPECT_GE(code->Expires, before + absl::Seconds(900));
  EXPECT_LE(code->Expires, absl::Now() + absl::Seconds(900));
  EXPECT_EQ(code->interval, absl::Seconds(2));

  // No page named and an interval of 0: Microsoft's page, and five seconds between polls.
  auto bare = client("nouri").Start(bg_);
  ASSERT_TRUE(bare) << bare.error().text;
  EXPECT_EQ(bare->URL, "https://microsoft.com/devicelogin");
  EXPECT_EQ(bare->interval, absl::Seconds(5));

  auto none = client("nocode").Start(bg_);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text, "sign-in service sent no code");

  // The service checks the request's client_id, scope and form encoding itself.
  auto noID = client("").Start(bg_);
  ASSERT_FALSE(noID);
  EXPECT_EQ(noID.error().text, "invalid_request: client_id is missing");
}

TEST_F(ServiceTest, EveryWayASignInEnds) {
  struct {
    const char* id;
    const char* err;  // empty: a token
    std::vector<int> pauses;  // seconds
  } cases[] = {
      {"granted", "", {2}},
      {"pending2", "", {2, 2, 2}},
      {"slow", "", {2, 7, 12}},  // each slow_down adds five seconds for good
      {"expired", "the code expired before it was entered", {2}},
      {"denied", "the sign-in was declined", {2}},
      {"other", "invalid_client: AADSTS7000218: the client is not allowed.", {2}},
      {"error500", "sign-in service answered HTTP 500", {2}},
      {"garbage", "sign-in service answered HTTP 200", {2}},
      {"notoken", "sign-in service sent no token", {2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    pauses_.clear();
    absl::Time before = absl::Now();
    auto t = signIn(client(c.id));
    std::vector<absl::Duration> want;
    for (int s : c.pauses) want.push_back(absl::Seconds(s));
    EXPECT_EQ(pauses(), want);
    if (*c.err) {
      ASSERT_FALSE(t);
      EXPECT_EQ(t.error().text, c.err);
      continue;
    }
    ASSERT_TRUE(t) << t.error().text;
    EXPECT_TRUE(t->Access.starts_with("at-"));
    EXPECT_TRUE(t->Refresh.starts_with("rt-"));
    EXPECT_GE(t->Expiry, before + absl::Seconds(3600));
    EXPECT_LE(t->Expiry, absl::Now() + absl::Seconds(3600));
  }
}

TEST_F(ServiceTest, StalledServiceEndsWithTheTimeLimit) {
  auto t = signIn(client("stall", absl::Seconds(1)));
  ASSERT_FALSE(t);
  EXPECT_NE(t.error().text.find("i/o timeout"), std::string::npos) << t.error().text;
}

TEST_F(ServiceTest, CancelEndsTheWaitAtOnce) {
  Client c = client("approve");
  c.Pause = nullptr;  // the real wait between polls
  auto code = c.Start(bg_);
  ASSERT_TRUE(code) << code.error().text;
  base::Context ctx = bg_.WithCancel();
  std::thread cancel([&] {
    std::this_thread::sleep_for(300ms);
    ctx.Cancel();
  });
  auto start = std::chrono::steady_clock::now();
  auto t = c.Wait(ctx, *code);
  cancel.join();
  ASSERT_FALSE(t);
  EXPECT_TRUE(t.error().Is(base::ErrorKind::Cancelled)) << t.error().text;
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms) << "the wait outlasted its cancel";
}

TEST_F(ServiceTest, AccessRenewsOnlyNearExpiryAndKeepsTheRenewal) {
  Store s(dir_.File("tokens.json"));
  auto granted = signIn(client("granted"));
  ASSERT_TRUE(granted) << granted.error().text;
  struct {
    absl::Duration left;
    bool renewed;
  } cases[] = {{absl::Minutes(4), false}, {absl::Minutes(2), true}, {-absl::Hours(1), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(absl::FormatDuration(c.left));
    auto kept = s.Get("ann@example.org");
    Token t = kept && *kept ? **kept : *granted;
    t.Expiry = absl::Now() + c.left;
    ASSERT_TRUE(s.Put("Ann@Example.org", t));
    auto access = s.Access(bg_, client("granted"), "ann@example.org");
    ASSERT_TRUE(access) << access.error().text;
    auto after = s.Get("ann@example.org");
    ASSERT_TRUE(after && *after);
    if (!c.renewed) {
      EXPECT_EQ(*access, t.Access);
      EXPECT_EQ(**after, t);
      continue;
    }
    EXPECT_NE(*access, t.Access);
    EXPECT_EQ((*after)->Access, *access);
    EXPECT_NE((*after)->Refresh, t.Refresh) << "the new refresh token was not kept";
    EXPECT_GT((*after)->Expiry, absl::Now() + absl::Minutes(59));
  }
}

TEST_F(ServiceTest, RenewalWithoutARefreshTokenKeepsTheOldOne) {
  Store s(dir_.File("tokens.json"));
  auto granted = signIn(client("keeprt"));
  ASSERT_TRUE(granted) << granted.error().text;
  Token t = *granted;
  t.Expiry = absl::Now();
  ASSERT_TRUE(s.Put("ann@example.org", t));
  auto access = s.Access(bg_, client("keeprt"), "ann@example.org");
  ASSERT_TRUE(access) << access.error().text;
  auto after = s.Get("ann@example.org");
  ASSERT_TRUE(after && *after);
  EXPECT_EQ((*after)->Refresh, t.Refresh);
  EXPECT_EQ((*after)->Access, *access);
}

TEST_F(ServiceTest, RefusedRefreshTokenIsNotSignedInAndTheFileStays) {
  Store s(dir_.File("tokens.json"));
  Token t{"at-old", "rt-nobody-issued-this", absl::Now()};
  ASSERT_TRUE(s.Put("ann@example.org", t));
  const std::string before = base::ReadFile(s.Path, 1 << 20).value_or("");
  auto access = s.Access(bg_, client("granted"), "ann@example.org");
  ASSERT_FALSE(access);
  EXPECT_TRUE(access.error().Is(base::ErrorKind::NotSignedIn));
  EXPECT_EQ(access.error().text, "not signed in");
  EXPECT_EQ(base::ReadFile(s.Path, 1 << 20).value_or(""), before);

  // Nor does a token ever show in the text of any other failure.
  Token noRefresh{"at-secret-access", "", absl::Now()};
  ASSERT_TRUE(s.Put("bob@example.org", noRefresh));
  for (const char* id : {"granted", "error500", "garbage", "other"}) {
    Token live{"at-secret-access", "rt-secret-refresh", absl::Now()};
    ASSERT_TRUE(s.Put("cat@example.org", live));
    auto r = s.Access(bg_, client(id), "cat@example.org");
    ASSERT_FALSE(r) << id;
    EXPECT_EQ(r.error().text.find("secret"), std::string::npos) << r.error().text;
  }
  auto r = s.Access(bg_, client("granted"), "bob@example.org");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "not signed in");
}

// A token service that holds its answer to a renewal until the test lets it go, so that the test
// can change the store while the renewal is under way.
class HeldRenewal {
 public:
  HeldRenewal() : server_(ca_.Issue(), [this](testkit::ServerConn& c) { serve(c); }) {
    roots_.AddPEM(ca_.CertPEM());
  }
  ~HeldRenewal() { answer(); }  // a held answer would keep the server from stopping
  Client client() const {
    Client c;
    c.HTTP = net::Client(net::ClientOptions{.timeout = std::chrono::seconds(20), .roots = &roots_});
    c.Authority = "https://" + server_.Address() + "/consumers";
    c.ClientID = "held";
    return c;
  }
  // Waits until the renewal has reached the service; false when it never does.
  bool waitForRequest() {
    std::unique_lock l(mu_);
    return cv_.wait_for(l, std::chrono::seconds(30), [this] { return asked_; });
  }
  void answer() {
    std::lock_guard l(mu_);
    go_ = true;
    cv_.notify_all();
  }

 private:
  void serve(testkit::ServerConn& c) {
    size_t length = 0;
    while (auto line = c.ReadLine()) {
      if (*line == "\r\n") break;
      if (line->starts_with("Content-Length:") || line->starts_with("content-length:"))
        length = std::stoul(line->substr(15));
    }
    for (size_t got = 0; got < length;) {
      std::string more = c.ReadSome();
      if (more.empty()) return;
      got += more.size();
    }
    std::unique_lock l(mu_);
    asked_ = true;
    cv_.notify_all();
    cv_.wait(l, [this] { return go_; });
    const std::string body =
        R"({"access_token":"at-renewed","refresh_token":"rt-renewed","expires_in":3600})";
    c.Write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
            "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  }

  testkit::TestCA ca_;
  net::RootPool roots_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool asked_ = false, go_ = false;
  testkit::TLSServer server_;
};

// A renewal that ends after the account was removed, or signed in anew, must not put the old
// sign-in's tokens back: it is kept only where the entry still holds the token it renewed.
TEST(Renewal, KeptOnlyWhereTheEntryStillHoldsTheRenewedToken) {
  const Token old{"at-old", "rt-old", absl::Now() - absl::Minutes(1)};
  const Token again{"at-again", "rt-again", absl::Now() + absl::Hours(1)};
  struct Case {
    const char* what;
    std::function<void(Store&)> meanwhile;
    std::optional<Token> want;
  } cases[] = {
      {"nothing changed", [](Store&) {}, Token{"at-renewed", "rt-renewed"}},
      {"removed", [](Store& s) { ASSERT_TRUE(s.Delete("ann@example.org")); }, std::nullopt},
      {"signed in again", [&](Store& s) { ASSERT_TRUE(s.Put("ann@example.org", again)); }, again},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::TempDir dir;
    Store s(dir.File("tokens.json"));
    ASSERT_TRUE(s.Put("ann@example.org", old));
    ASSERT_TRUE(s.Put("bob@example.org", again));
    HeldRenewal service;
    auto access = std::async(std::launch::async, [&] {
      return s.Access(base::Context::Background(), service.client(), "ann@example.org");
    });
    ASSERT_TRUE(service.waitForRequest());
    c.meanwhile(s);
    service.answer();
    auto got = access.get();
    ASSERT_TRUE(got) << got.error().text;
    EXPECT_EQ(*got, "at-renewed");  // the caller still gets the token it asked for
    auto kept = s.Get("ann@example.org");
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->has_value(), c.want.has_value());
    if (c.want) {
      EXPECT_EQ((*kept)->Access, c.want->Access);
      EXPECT_EQ((*kept)->Refresh, c.want->Refresh);
    }
    auto other = s.Get("bob@example.org");
    ASSERT_TRUE(other && *other);
    EXPECT_EQ(**other, again);
  }
}

// A sign-in made before replies could be sent reads on, renewing with the permission it was
// granted (asking for more would be refused for want of consent), and is asked to sign in again
// only to send. A new sign-in can do both.
TEST_F(ServiceTest, AnOldSignInKeepsReadingAndIsAskedToSignInAgainToSend) {
  Store s(dir_.File("tokens.json"));
  auto old = signIn(client("readonly"));
  ASSERT_TRUE(old) << old.error().text;
  Token t = *old;
  t.Scope.clear();  // as a file written before scopes were kept reads
  t.Expiry = absl::Now();
  ASSERT_TRUE(s.Put("ann@example.org", t));

  auto read = s.Access(bg_, client("readonly"), "ann@example.org");
  ASSERT_TRUE(read) << read.error().text;
  EXPECT_NE(*read, t.Access);
  auto send = s.SendAccess(bg_, client("readonly"), "ann@example.org");
  ASSERT_FALSE(send);
  EXPECT_TRUE(send.error().Is(base::ErrorKind::NotSignedIn));
  EXPECT_NE(send.error().text.find("sign in again"), std::string::npos) << send.error().text;
  EXPECT_TRUE(s.Access(bg_, client("readonly"), "ann@example.org")) << "reading stopped";

  auto fresh = signIn(client("granted"));
  ASSERT_TRUE(fresh) << fresh.error().text;
  EXPECT_TRUE(fresh->CanSend());
  Token n = *fresh;
  n.Expiry = absl::Now();
  ASSERT_TRUE(s.Put("ann@example.org", n));
  auto renewed = s.SendAccess(bg_, client("granted"), "ann@example.org");
  ASSERT_TRUE(renewed) << renewed.error().text;
  EXPECT_NE(*renewed, n.Access);
  auto kept = s.Get("ann@example.org");
  ASSERT_TRUE(kept && *kept);
  EXPECT_TRUE((*kept)->CanSend()) << (*kept)->Scope;
}

}  // namespace
}  // namespace msauth
