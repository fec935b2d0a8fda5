// Message bodies read from mail.json are decoded only when used: the cache must still be
// written with every body whole, and a body that does not read spoils only its own message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/bodies.h"
#include "store/store.h"

namespace store {
namespace {

using testkit::Blocks;
using testkit::cacheOf;
using testkit::trickyBodies;

TEST(StoredBodies, ReadAsFarAsNeededAndWrittenBackWhole) {
  const std::vector<Blocks> bodies = trickyBodies();
  const std::string text = encodeSaved(cacheOf(bodies));
  saved back = decodeSaved(text);
  std::vector<Msg>& msgs = back.Boxes[boxKey("a@x.org", "")].Msgs;
  ASSERT_EQ(msgs.size(), bodies.size());
  for (size_t i = 0; i < msgs.size(); ++i) {
    // The first block alone, as the inbox reads it, leaves the rest stored.
    std::string first;
    msgs[i].Blocks.Each([&](const article::Block& b) {
      first = b.Text;
      return false;
    });
    EXPECT_EQ(first, bodies[i][0].Text) << i;
  }
  EXPECT_EQ(encodeSaved(back), text) << "a body never used was not written back as read";
  for (size_t i = 0; i < msgs.size(); ++i) {
    EXPECT_EQ(msgs[i].Blocks.Get(), bodies[i]) << i;
    EXPECT_FALSE(msgs[i].Blocks.Damaged()) << i;
  }
  EXPECT_EQ(encodeSaved(back), text) << "a decoded body is written differently";
}

// A list that steps over fine but does not hold blocks spoils only its own message, which then
// counts as not fetched; text that does not even close its list is no cache, as before.
TEST(StoredBodies, ADamagedListSpoilsOnlyItsMessage) {
  std::string text = encodeSaved(cacheOf({{{.Text = "first"}}, {{.Text = "second"}}}));
  const std::string good = R"("Blocks":[{"Text":"first"}])";
  ASSERT_NE(text.find(good), std::string::npos);
  struct Case {
    const char* name;
    const char* blocks;
    bool loads;
  };
  const Case cases[] = {
      {"a number for a text", R"("Blocks":[{"Text":5}])", true},
      {"a null block", R"("Blocks":[null])", true},
      {"no comma", R"("Blocks":[{"Text":"a"}{"Text":"b"}])", true},
      {"an unclosed list", R"("Blocks":[{"Text":"a"})", false},
      {"a bad escape", R"("Blocks":[{"Text":"\q"}])", false},
      {"crossed brackets", R"("Blocks":[{"Text":"a"]})", false},
  };
  for (const Case& c : cases) {
    std::string damaged = text;
    damaged.replace(damaged.find(good), good.size(), c.blocks);
    saved s = decodeSaved(damaged);
    if (!c.loads) {
      EXPECT_TRUE(s.Boxes.empty()) << c.name;
      continue;
    }
    std::vector<Msg>& msgs = s.Boxes[boxKey("a@x.org", "")].Msgs;
    ASSERT_EQ(msgs.size(), 2u) << c.name;
    EXPECT_TRUE(msgs[0].Blocks.empty()) << c.name;
    EXPECT_TRUE(msgs[0].Blocks.Damaged()) << c.name;
    EXPECT_EQ(msgs[1].Blocks.Get(), (Blocks{{.Text = "second"}})) << c.name;
  }
}

}  // namespace
}  // namespace store
