// The token step of the live mail functions: a Microsoft account signs in to IMAP with the access
// token kept in tokens.json, and without one it fails before any connection. The Microsoft sign-in
// adapter keeps and forgets tokens under the address.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "absl/strings/escaping.h"
#include "app/live.h"
#include "msauth/msauth.h"
#include "testing/servers.h"

namespace app {
namespace {

class LiveTest : public ::testing::Test {
 protected:
  // The program's root pool is built at its first use and kept: the suite's CA is trusted from
  // the start.
  static void SetUpTestSuite() {
    caDir_ = new testkit::TempDir();
    ca_ = new testkit::TestCA();
    auto files = ca_->WriteFiles(caDir_->Path(), "imap", ca_->Issue());
    ::setenv("SSL_CERT_FILE", files.ca.c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete ca_;
    delete caDir_;
  }

  imap::Account microsoft(const std::string& host) const {
    return imap::Account{"Outlook", host, "Ann@Outlook.com", "", "client-id", ""};
  }

  testkit::TempDir dir_;
  static inline testkit::TempDir* caDir_;
  static inline testkit::TestCA* ca_;
  base::Context bg_ = base::Context::Background();
};

TEST_F(LiveTest, StoredTokenSignsInWithXOAuth2) {
  msauth::Store store(dir_.File("tokens.json"));
  ASSERT_TRUE(store.Put("ann@outlook.com", {"at-live", "rt-live", absl::Now() + absl::Hours(1),
                                            std::string(msauth::kScope)}));
  std::atomic<bool> sawToken = false;
  const std::string want = "a1 AUTHENTICATE XOAUTH2 " +
                           absl::Base64Escape(std::string("user=Ann@Outlook.com\x01") +
                                              "auth=Bearer at-live\x01\x01") +
                           "\r\n";
  testkit::TLSServer imapd(ca_->Issue(), [&](testkit::ServerConn& c) {
    c.Write("* OK ready\r\n");
    auto line = c.ReadLine();
    if (!line || *line != want) {
      c.Write("a1 NO wrong\r\n");
      return;
    }
    sawToken = true;
    c.Write("a1 OK signed in\r\n");
    while (auto l = c.ReadLine()) {
      std::string tag = l->substr(0, l->find(' '));
      c.Write(tag + " OK\r\n");
    }
  });
  auto st = LiveCheck(dir_.Path())(bg_, microsoft(imapd.Address()));
  EXPECT_TRUE(st) << st.error().text;
  EXPECT_TRUE(sawToken);

  // Signed in before replies could be sent: the mail is read, but the check asks for a sign-in.
  sawToken = false;
  ASSERT_TRUE(store.Put("ann@outlook.com", {"at-live", "rt-live", absl::Now() + absl::Hours(1)}));
  st = LiveCheck(dir_.Path())(bg_, microsoft(imapd.Address()));
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().Is(base::ErrorKind::NotSignedIn));
  EXPECT_TRUE(sawToken);
}

TEST_F(LiveTest, WithoutATokenNothingConnects) {
  std::atomic<int> connections = 0;
  testkit::TLSServer imapd(ca_->Issue(), [&](testkit::ServerConn& c) {
    ++connections;
    c.Write("* OK ready\r\n");
  });
  auto check = LiveCheck(dir_.Path())(bg_, microsoft(imapd.Address()));
  ASSERT_FALSE(check);
  EXPECT_EQ(check.error().text, "not signed in");
  auto fetched = Live(dir_.Path())(bg_, microsoft(imapd.Address()), "", 10, {}, {});
  ASSERT_FALSE(fetched.second);
  EXPECT_EQ(fetched.second.error().text, "not signed in");
  auto deleted = LiveDelete(dir_.Path())(bg_, microsoft(imapd.Address()), "", 1, {7}, {});
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error().text, "not signed in");
  EXPECT_EQ(connections + imapd.FailedHandshakes(), 0);
}

TEST_F(LiveTest, SignInKeepsAndForgetsUnderTheAddress) {
  EXPECT_EQ(LiveSignIn(dir_.Path(), ""), nullptr);
  auto s = LiveSignIn(dir_.Path(), "client-id");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->ClientID(), "client-id");
  msauth::Store store(dir_.File("tokens.json"));
  ASSERT_TRUE(store.Put("ann@outlook.com", {"a", "r", absl::Now()}));
  ASSERT_TRUE(store.Put("bob@outlook.com", {"b", "r", absl::Now()}));
  s->Forget("ANN@outlook.com");
  auto ann = store.Get("ann@outlook.com");
  auto bob = store.Get("bob@outlook.com");
  ASSERT_TRUE(ann && bob);
  EXPECT_FALSE(*ann);
  EXPECT_TRUE(*bob);
}

}  // namespace
}  // namespace app
