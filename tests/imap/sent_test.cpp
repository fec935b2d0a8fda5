// Filing a sent reply into the Sent mailbox of a real Dovecot: the copy arrives whole and read,
// once, and a message the server already filed is not filed twice.
#include <gtest/gtest.h>

#include "imap/dovecot.h"
#include "imap/dovecot_fixture.h"
#include "imap/imap.h"

namespace imap {
namespace {

class FileSentTest : public imaptest::DovecotTest {
 protected:
  static std::vector<Fetched> sent(const Account& a) {
    auto [res, err] = Fetch(base::Context::Background(), a, dv->Roots(), "Sent", 10, nullptr);
    EXPECT_TRUE(err) << err.error().text;
    return res.Msgs;
  }
};

std::string reply(const std::string& id) {
  // A line of one dot and a long line: the literal is counted in bytes, nothing is dot-stuffed.
  return "From: me@example.org\r\nTo: ann@example.org\r\nSubject: Re: lunch\r\nMessage-ID: " + id +
         "\r\n\r\nYes.\r\n.\r\n" + std::string(1200, 'x') + "\r\n";
}

// With LITERAL+ the copy follows its APPEND at once; without, after the server's go-ahead.
TEST_F(FileSentTest, AppendsOnceAsRead) {
  for (const char* ip : {imaptest::kFullCaps, imaptest::kUIDPlusOnly}) {
    SCOPED_TRACE(ip);
    Account a = fresh(ip);
    const std::string id = "<abc.1@example.org>";
    // Dovecot makes the special-use mailbox only when asked: until then there is none to file in.
    auto none = FileSent(base::Context::Background(), a, dv->Roots(), reply(id), id);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().text, "this account has no Sent folder");
    ASSERT_TRUE(imaptest::Create(*dv, a, {"Sent"}));
    auto st = FileSent(base::Context::Background(), a, dv->Roots(), reply(id), id);
    ASSERT_TRUE(st) << st.error().text;
    // Filing the same reply again (a retried send) finds it there.
    ASSERT_TRUE(FileSent(base::Context::Background(), a, dv->Roots(), reply(id), id));
    auto msgs = sent(a);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].Raw, reply(id));
    EXPECT_TRUE(msgs[0].Seen);
  }
}

TEST_F(FileSentTest, SkipsWhatTheServerFiledItself) {
  Account a = fresh();
  const std::string id = "<filed.2@example.org>";
  ASSERT_TRUE(imaptest::Put(*dv, a, "Sent", {{reply(id), "\\Seen", ""}}));
  ASSERT_TRUE(FileSent(base::Context::Background(), a, dv->Roots(), reply(id), id));
  EXPECT_EQ(sent(a).size(), 1u);
  // Another reply is filed beside it.
  ASSERT_TRUE(FileSent(base::Context::Background(), a, dv->Roots(), reply("<new.3@example.org>"),
                       "<new.3@example.org>"));
  EXPECT_EQ(sent(a).size(), 2u);
}

// How a reply whose sending was cut short learns whether it left: by its Message-ID alone.
TEST_F(FileSentTest, InSentFindsAReplyByItsMessageID) {
  Account a = fresh();
  ASSERT_TRUE(imaptest::Create(*dv, a, {"Sent"}));
  ASSERT_TRUE(imaptest::Put(*dv, a, "Sent", {{reply("<left.4@example.org>"), "\\Seen", ""}}));
  struct Case {
    std::string id;
    bool want;
  } cases[] = {{"<left.4@example.org>", true}, {"<never.5@example.org>", false}};
  for (const Case& c : cases) {
    auto found = InSent(base::Context::Background(), a, dv->Roots(), c.id);
    ASSERT_TRUE(found) << found.error().text;
    EXPECT_EQ(*found, c.want) << c.id;
  }
}

TEST_F(FileSentTest, RefusedSignInIsAnError) {
  Account a = fresh();
  a.Pass = "wrong";
  auto st = FileSent(base::Context::Background(), a, dv->Roots(), reply("<x@y>"), "<x@y>");
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().text.find("sign-in refused"), std::string::npos) << st.error().text;
}

}  // namespace
}  // namespace imap
