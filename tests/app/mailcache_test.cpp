// The application's side of the mail store: mail.json written whole and in order behind the
// saves, a failed write in the status line, the final blocks of a message, pruning held back while
// a check runs, the decoded-picture cache, and every write before a message is opened keeping
// the bodies read from disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "app/app.h"
#include "app/reply.h"
#include "base/files.h"
#include "harness.h"
#include "pdfout/jpeg.h"
#include "store/bodies.h"
#include "store/folder.h"
#include "store/stored.h"
#include "testing/servers.h"
#include "ui/ui.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using testkit::Blocks;
using testkit::cacheOf;
using testkit::jpeg;
using testkit::mode;
using testkit::trickyBodies;

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::SetupRot(ui::PaperPro, 0);
    a = New(nullptr, testConfig(dir.Path() + "/data"));
  }
  testkit::TempDir dir;
  std::unique_ptr<App> a;
  int column = 1360;
};

TEST_F(StoreTest, SaveWritesWholeFileWithItsPermissions) {
  a->st.Boxes[boxKey("u", "")].Msgs.push_back(Msg{.UID = 5});
  a->save();
  a->waitTasks();
  std::string path = a->cfg.DataDir + "/mail.json";
  EXPECT_EQ(mode(a->cfg.DataDir), 0755);
  EXPECT_EQ(mode(path), 0600);
  EXPECT_FALSE(fs::exists(path + ".tmp"));
  EXPECT_EQ(loadSaved(path).Boxes.size(), 1u);
  EXPECT_EQ(a->status, "");
  // A save that cannot write leaves the previous file whole, and the inbox's status line says so,
  // once however often it fails.
  fs::create_directory(path + ".tmp");
  a->st.Boxes.clear();
  a->status = "Home: no connection \u2014 check Wi-Fi";
  a->save();
  a->waitTasks();
  a->save();
  a->waitTasks();
  EXPECT_EQ(loadSaved(path).Boxes.size(), 1u);
  EXPECT_TRUE(a->status.starts_with("Home: no connection \u2014 check Wi-Fi  \u00b7  Could not write mail.json: "))
      << a->status;
  EXPECT_EQ(a->status.find(kNotWritten, a->status.find(kNotWritten) + 1), std::string::npos) << a->status;
}

// Saves come faster than the disk takes them: each one waiting replaces the one before, and
// the newest is written last.
TEST(CacheWriter, KeepsOnlyTheNewestWaitingText) {
  latestWriter w;
  EXPECT_TRUE(w.Put("1"));  // no writer runs: the caller starts one
  EXPECT_FALSE(w.Put("2"));
  EXPECT_FALSE(w.Put("3"));
  EXPECT_EQ(w.Next(), "3");
  EXPECT_FALSE(w.WhileIdle([] {}));  // "3" is being written
  EXPECT_FALSE(w.Put("4"));
  EXPECT_EQ(w.Next(), "4");
  EXPECT_EQ(w.Next(), std::nullopt);  // the writer ends
  EXPECT_TRUE(w.WhileIdle([] {}));
  w.Wait();
  EXPECT_TRUE(w.Put("5"));
}

// However quickly saves follow each other, mail.json ends with the last one once the program's
// way out has flushed it, without waiting for any other task.
TEST_F(StoreTest, QuickSavesEndWithTheNewestCacheOnDisk) {
  box& b = a->st.Boxes[boxKey("u", "")];
  for (uint32_t uid = 1; uid <= 40; uid++) {
    b.Msgs.push_back(Msg{.UID = uid});
    absl::MutexLock lock(&a->mu);
    a->save();
  }
  a->Flush();
  EXPECT_EQ(base::ReadFile(a->cfg.DataDir + "/mail.json", 1 << 20).value_or(""), encodeSaved(a->st));
  EXPECT_FALSE(fs::exists(a->cfg.DataDir + "/mail.json.tmp"));
  a->waitTasks();
  EXPECT_EQ(a->status, "");
}

TEST_F(StoreTest, FinalBlocksPlaceInlinePicturesAndAppendAttachedOnes) {
  mailmsg::Parsed p;
  p.Blocks = {{false, "", "Intro"},
              {false, "cid:logo@x", "Logo"},
              {false, "cid:missing", "Gone"},
              {false, "https://127.0.0.1:1/web.png", "Web"},
              {false, "", "Outro"}};
  p.Images = {{"logo.png", "logo@x", jpeg(300, 200)},
              {"photo.jpg", "", jpeg(400, 300)},
              {"broken.png", "", "nonsense"},
              {"", "", "nonsense"}};
  std::vector<std::string> attach = {"notes.doc"};
  int calls = 0;
  a->cfg.Pictures = [&](const base::Context&, const std::string&, const std::vector<httpHeader>&,
                        size_t) -> base::Result<httpReply> {
    calls++;
    return httpReply{404, ""};
  };
  a->webImages = false;  // the setting in force
  mailmsg::Parsed again = p;  // pictures2 takes the text blocks out of the message it is given
  auto blocks = a->pictures2(base::Context::Background(), "key", attach, p, column);
  EXPECT_EQ(calls, 0);  // web pictures off: no request at all
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_EQ(blocks[0].Text, "Intro");
  EXPECT_EQ(blocks[1].Image, store::imgPath(a->cfg.DataDir, "key|0"));
  EXPECT_EQ(blocks[1].Text, "Logo");
  EXPECT_EQ(blocks[2].Text, "Outro");
  EXPECT_EQ(blocks[3].Image, store::imgPath(a->cfg.DataDir, "key|1"));
  EXPECT_EQ(blocks[3].Text, "photo.jpg");
  EXPECT_EQ(attach, (std::vector<std::string>{"notes.doc", "broken.png"}));

  a->webImages = true;
  attach.clear();
  blocks = a->pictures2(base::Context::Background(), "key", attach, again, column);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(blocks.size(), 4u);  // a 404 leaves no block
}

// While a check runs, the files it stored are not yet in the cache: nothing goes until it ends.
// A mail.json.tmp left by a program killed while saving goes too.
TEST_F(StoreTest, PruneWaitsForTheCheckAndClearsAHalfWrittenCache) {
  const base::Context bg = base::Context::Background();
  std::string kept = store::keep(bg, a->cfg.DataDir, "m|0", jpeg(200, 200), column);
  std::string gone = store::keep(bg, a->cfg.DataDir, "m|1", jpeg(200, 200), column);
  std::ofstream(a->cfg.DataDir + "/mail.json.tmp") << "{";
  Msg m;
  m.Blocks = {{false, kept, ""}};
  a->st.Boxes["b"].Msgs.push_back(m);

  absl::MutexLock l(&a->mu);
  a->loading = true;
  a->prune();
  EXPECT_TRUE(fs::exists(gone));
  EXPECT_TRUE(fs::exists(a->cfg.DataDir + "/mail.json.tmp"));
  a->loading = false;
  a->prune();
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_FALSE(fs::exists(a->cfg.DataDir + "/mail.json.tmp"));
}

TEST_F(StoreTest, PictureCacheHoldsEightAndEmptiesOnTheNinth) {
  std::vector<std::string> paths;
  for (int i = 0; i < 9; i++)
    paths.push_back(store::keep(base::Context::Background(), a->cfg.DataDir, "p|" + std::to_string(i),
                                jpeg(160, 120), column));
  EXPECT_EQ(a->picture(a->cfg.DataDir + "/img/none.jpg"), nullptr);
  auto first = a->picture(paths[0]);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->width, 160);
  EXPECT_EQ(a->picture(paths[0]), first);  // served from the cache
  for (int i = 1; i < 8; i++) a->picture(paths[i]);
  EXPECT_EQ(a->pictures.size(), 8u);
  a->picture(paths[8]);
  EXPECT_EQ(a->pictures.size(), 1u);
  // The renderer reaches the same cache.
  EXPECT_EQ(a->r.Load(paths[8]), a->picture(paths[8]));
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
    absl::MutexLock g(&a->mu);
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
    absl::MutexLock g(&a->mu);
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
