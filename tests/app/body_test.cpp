// Message bodies read from mail.json are decoded only when used: the cache must still be
// written with every body whole, whatever happens before a message is first opened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "absl/time/clock.h"
#include "app/app.h"
#include "app/reply.h"
#include "base/files.h"
#include "harness.h"
#include "testing/servers.h"
#include "ui/ui.h"

namespace app {
namespace {

using Blocks = std::vector<article::Block>;

// Bodies whose text looks like the structure around it: brackets, quotes and backslashes in
// every position, escapes, a text of many lines, pictures and headings.
std::vector<Blocks> trickyBodies() {
  return {
      {{.Text = "Plain words."}},
      {{.Text = "]"}, {.Text = "}"}, {.Text = "[{\"Text\":\"not a block\"}]"}, {.Text = "\\"}},
      {{.Heading = true, .Text = "Ends in a backslash \\"}, {.Image = "/d/img/a b\"].jpg", .Text = "cap]"}},
      {{.Text = "tab\there\nnew line \u00e9 \u4f60\u597d \U0001F600 \x01 \x1f"}, {.Text = ""}},
      {{.Text = std::string(5000, '"') + std::string(5000, '\\')}},
  };
}

saved cacheOf(const std::vector<Blocks>& bodies) {
  saved s;
  s.Updated = absl::Now();
  box& b = s.Boxes[boxKey("a@x.org", "")];
  b.Validity = 3;
  for (size_t i = 0; i < bodies.size(); ++i) {
    Msg m;
    m.UID = static_cast<uint32_t>(100 + i);
    m.From = "Sender " + std::to_string(i);
    m.Addr = "s" + std::to_string(i) + "@x.org";
    m.Subject = "Subject " + std::to_string(i);
    m.HasBody = true;
    m.Blocks = bodies[i];
    b.Msgs.push_back(std::move(m));
  }
  return s;
}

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

// Everything that may happen between start-up and the first message opened: the inbox drawn, a
// reply's quote and a forward's text, a save, a check that merges what the server has with the
// cache, a deletion. After each, mail.json holds every body as it was.
TEST(StoredBodies, EveryWriteBeforeAnOpenKeepsTheBodies) {
  ui::SetupRot(ui::PaperPro, 0);
  testkit::TempDir dir;
  std::vector<Blocks> bodies = trickyBodies();
  saved cache = cacheOf(bodies);
  std::string text = encodeSaved(cache);
  // One more message, whose stored list does not read: the check fetches its body again.
  const std::string damaged = R"(,"Blocks":[{"Text":5}],"HasBody":true})";
  text.insert(text.rfind("]}},"), R"(,{"UID":99,"From":"d","Subject":"s","Date":"2026-01-01T00:00:00Z")" + damaged);
  ASSERT_TRUE(base::WriteFileWhole(dir.File("mail.json"), text, 0600));

  Config cfg = testConfig(dir.Path());
  cfg.Accounts = {{.Name = "A", .Host = "h", .User = "a@x.org"}};
  std::vector<uint32_t> fetched;
  cfg.Fetch = [&](const base::Context&, const imap::Account&, const std::string&, int, const imap::Want& want,
                  const imap::Arrived&) {
    imap::Result r;
    r.Validity = 3;
    for (uint32_t uid : {99u, 100u, 101u, 102u, 103u, 104u, 105u}) {
      r.Msgs.push_back({.UID = uid, .Seen = true, .Header = "Subject: s\r\n"});
      if (!want(uid)) continue;
      fetched.push_back(uid);
      r.Msgs.back().Raw = "Subject: s\r\n\r\nFetched.\r\n";
    }
    return std::pair{r, base::Ok()};
  };
  std::vector<uint32_t> deleted;
  cfg.Delete = [&](const base::Context&, const imap::Account&, const std::string&, uint32_t,
                   const std::vector<uint32_t>& uids, const std::vector<uint32_t>&) {
    deleted = uids;
    return base::Ok();
  };
  auto a = New(nullptr, cfg);
  a->Start(base::Context::Background());

  // The bodies in mail.json by UID, and what they must be.
  auto onDisk = [&] {
    a->Flush();  // mail.json is written behind the saves
    std::map<uint32_t, Blocks> out;
    saved s = loadSaved(dir.File("mail.json"));
    for (const Msg& m : s.Boxes[boxKey("a@x.org", "")].Msgs) out[m.UID] = m.Blocks.Get();
    return out;
  };
  std::map<uint32_t, Blocks> want;
  for (size_t i = 0; i < bodies.size(); ++i) want[static_cast<uint32_t>(100 + i)] = bodies[i];

  {
    std::lock_guard g(a->mu);
    const Msg& m = a->st.Boxes[boxKey("a@x.org", "")].Msgs[1];
    const Msg& original = cache.Boxes[boxKey("a@x.org", "")].Msgs[1];
    EXPECT_EQ(quote(m, absl::UTCTimeZone()), quote(original, absl::UTCTimeZone()));
    EXPECT_EQ(forwardSummary(m, absl::UTCTimeZone()).Text, forwardSummary(original, absl::UTCTimeZone()).Text);
    a->save();
  }
  auto disk = onDisk();
  disk.erase(99);
  EXPECT_EQ(disk, want) << "after a save";

  a->Refresh(base::Context::Background());
  a->waitTasks();
  ASSERT_EQ(a->status, "");
  EXPECT_EQ(fetched, (std::vector<uint32_t>{99, 105})) << "a kept body was fetched again, or a damaged one not";
  disk = onDisk();
  EXPECT_EQ(disk[99], (Blocks{{.Text = "Fetched."}}));
  EXPECT_EQ(disk[105], (Blocks{{.Text = "Fetched."}}));
  disk.erase(99), disk.erase(105);
  EXPECT_EQ(disk, want) << "after a check";

  {
    std::lock_guard g(a->mu);
    a->sel.on = true;
    a->sel.box = boxKey("a@x.org", "");
    a->sel.validity = 3;
    a->sel.picked = {{101, true}};
    a->sel.confirm = true;
    a->tapDelete(base::Context::Background());
  }
  a->waitTasks();
  ASSERT_EQ(deleted, std::vector<uint32_t>{101});
  want.erase(101);
  disk = onDisk();
  disk.erase(99), disk.erase(105);
  EXPECT_EQ(disk, want) << "after a deletion";
}

}  // namespace
}  // namespace app
