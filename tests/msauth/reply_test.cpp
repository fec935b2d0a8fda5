// Reading the token service's answers, the wording of its errors, and msclient.txt.
#include <gtest/gtest.h>

#include "msauth/msauth.h"

namespace msauth {
namespace {

TEST(Reply, ReadsKnownKeysAndRefusesWrongShapes) {
  auto r = parseReply(
      R"({"device_code":"d","user_code":"U","verification_uri":"https://x/y","expires_in":900,)"
      R"("interval":5,"message":"ignored","access_token":null,"extra":{"a":[1]}})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->device_code, "d");
  EXPECT_EQ(r->user_code, "U");
  EXPECT_EQ(r->verification_uri, "https://x/y");
  EXPECT_EQ(r->expires_in, 900);
  EXPECT_EQ(r->interval, 5);
  EXPECT_EQ(r->access_token, "");

  // Anything that is not an object with these keys' types is not an answer at all.
  for (const char* bad : {"", "<html>", "[1]", "\"text\"", R"({"expires_in":"900"})",
                          R"({"interval":1.5})", R"({"access_token":5})",
                          R"({"expires_in":99999999999999999999})", R"({"error":"x")"}) {
    EXPECT_FALSE(parseReply(bad)) << bad;
  }
}

TEST(Failed, TextKeepsTheFirstLineOfTheDescription) {
  struct {
    const char* desc;
    const char* want;
  } cases[] = {
      {"AADSTS70000: bad.\r\nTrace ID: 1\r\nTime: now", "invalid_grant: AADSTS70000: bad."},
      {"one line", "invalid_grant: one line"},
      {"first\nsecond", "invalid_grant: first"},
      {"", "invalid_grant: "},
      // A description that begins with a line break has no first line to keep.
      {"\nsecond", "invalid_grant: \nsecond"},
  };
  for (const auto& c : cases) EXPECT_EQ((Failed{"invalid_grant", c.desc}.Text()), c.want) << c.desc;
}

TEST(ClientID, FirstLineThatIsNeitherEmptyNorAComment) {
  EXPECT_EQ(ClientIDFromText("# the registration\n\n   1234-abcd  \r\nsecond\n"), "1234-abcd");
  EXPECT_EQ(ClientIDFromText("only-line"), "only-line");
  EXPECT_EQ(ClientIDFromText("# nothing\n \n"), "");
  EXPECT_EQ(ClientIDFromText(""), "");
}

}  // namespace
}  // namespace msauth
