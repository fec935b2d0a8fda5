// tokens.json: its exact bytes, reading it back, and a store that never loses or overwrites what
// it cannot read.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <thread>

#include "base/files.h"
#include "msauth/msauth.h"
#include "testing/servers.h"

namespace msauth {
namespace {

const absl::Time kNewYear = absl::FromUnixSeconds(1767225600);  // 2026-01-01T00:00:00Z

std::string read(const std::string& path) { return base::ReadFile(path, 1 << 20).value_or("<none>"); }

class StoreTest : public ::testing::Test {
 protected:
  testkit::TempDir dir_;
  // dir_ must stay declared before path_: members are initialised in declaration order, and path_
  // calls dir_.File.
  std::string path_ = dir_.File("tokens.json");
};

TEST_F(StoreTest, FileIsCompactSortedLowerCasedAndOwnerOnly) {
  Store s(path_);
  // The values hold &, <, >, a quote and a backslash to test escaping, and 123456700 ns gives the
  // seven fraction digits .1234567 once the trailing zeros are dropped.
  ASSERT_TRUE(s.Put("Zed@Example.org", {"a&b<c>", "r\"1\\", kNewYear + absl::Nanoseconds(123456700)}));
  ASSERT_TRUE(s.Put("ann@example.org", {"acc", "ref", kNewYear}));
  EXPECT_EQ(read(path_),
            R"({"ann@example.org":{"Access":"acc","Refresh":"ref","Expiry":"2026-01-01T00:00:00Z"},)"
            R"("zed@example.org":{"Access":"a\u0026b\u003cc\u003e","Refresh":"r\"1\\",)"
            R"("Expiry":"2026-01-01T00:00:00.1234567Z"}})");
  struct stat st {};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Names differing only in case are one entry, and every time comes back to the nanosecond.
  auto got = s.Get("ZED@example.ORG");
  ASSERT_TRUE(got && *got);
  EXPECT_EQ(**got, (Token{"a&b<c>", "r\"1\\", kNewYear + absl::Nanoseconds(123456700)}));
  // A put in upper case replaces the existing lower-cased entry, so the table still has two keys.
  ASSERT_TRUE(s.Put("ZED@EXAMPLE.ORG", {"new", "ref", kNewYear}));
  EXPECT_EQ(decodeTable(read(path_))->size(), 2u);
}

TEST_F(StoreTest, TheGrantedScopeIsKeptAndAFileWithoutItReadsAsBefore) {
  Store s(path_);
  const std::string scope = std::string(kScope);
  ASSERT_TRUE(s.Put("ann@example.org", {"a", "r", kNewYear, scope}));
  EXPECT_EQ(read(path_), R"({"ann@example.org":{"Access":"a","Refresh":"r","Expiry":"2026-01-01T00:00:00Z",)"
                         R"("Scope":")" + scope + R"("}})");
  auto got = s.Get("ann@example.org");
  ASSERT_TRUE(got && *got);
  EXPECT_TRUE((*got)->CanSend());

  // An entry with no Scope field still decodes; the missing field reads as empty, and an empty
  // scope does not allow sending.
  auto old = decodeTable(R"({"a@b.c":{"Access":"x","Refresh":"y","Expiry":"2026-01-01T00:00:00Z"}})");
  ASSERT_TRUE(old) << old.error().text;
  EXPECT_EQ(old->at("a@b.c").Scope, "");
  EXPECT_FALSE(old->at("a@b.c").CanSend());
  // A permission is matched whole, not as a piece of another.
  EXPECT_FALSE((Token{.Scope = "https://outlook.office.com/SMTP.SendAsApp"}).CanSend());
  EXPECT_TRUE((Token{.Scope = "offline_access https://outlook.office.com/SMTP.Send"}).CanSend());
}

TEST_F(StoreTest, ReadsTimesWithAnyOffset) {
  // 02:00:00.5 at +02:00 is 00:00:00.5 UTC, so the expiry is the new year plus 500 ms.
  auto t = decodeTable(R"({"a@b.c":{"Access":"x","Refresh":"y","Expiry":"2026-01-01T02:00:00.5+02:00"}})");
  ASSERT_TRUE(t) << t.error().text;
  EXPECT_EQ(t->at("a@b.c").Expiry, kNewYear + absl::Milliseconds(500));
}

TEST_F(StoreTest, MissingFileIsEmptyAndDeletingNothingWritesNothing) {
  Store s(path_);
  auto none = s.Get("ann@example.org");
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  // Access on an absent entry fails as NotSignedIn, the kind that tells a caller a sign-in is
  // needed.
  auto access = s.Access(base::Context::Background(), Client{}, "ann@example.org");
  ASSERT_FALSE(access);
  EXPECT_TRUE(access.error().Is(base::ErrorKind::NotSignedIn));
  EXPECT_EQ(access.error().text, "not signed in");

  ASSERT_TRUE(s.Put("ann@example.org", {"a", "r", kNewYear}));
  // A replaced file has a new inode, so the same inode shows that deleting an absent key left the
  // file alone.
  struct stat before {}, after {};
  ASSERT_EQ(stat(path_.c_str(), &before), 0);
  ASSERT_TRUE(s.Delete("bob@example.org"));
  ASSERT_EQ(stat(path_.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino) << "a delete of nothing replaced the file";

  // Delete matches names in any case, and an emptied table is written as {} rather than the file
  // being removed.
  ASSERT_TRUE(s.Delete("ANN@example.org"));
  EXPECT_EQ(read(path_), "{}");
}

TEST_F(StoreTest, DamagedFileIsAnErrorAndIsNeverOverwritten) {
  // In turn: JSON cut off inside an object, an array instead of an object, an entry that is a
  // string, an Access that is a number, and an Expiry that is not a time.
  const std::string damaged[] = {
      "{\"ann@example.org\":{\"Access\":\"a\"", "[]", R"({"a@b.c":"token"})",
      R"({"a@b.c":{"Access":1}})", R"({"a@b.c":{"Access":"a","Refresh":"r","Expiry":"tomorrow"}})",
  };
  for (const std::string& text : damaged) {
    ASSERT_TRUE(base::WriteFileWhole(path_, text, 0600));
    Store s(path_);
    auto got = s.Get("a@b.c");
    ASSERT_FALSE(got) << text;
    EXPECT_NE(got.error().text.find("tokens.json is damaged"), std::string::npos) << got.error().text;
    // Put and Delete fail as well, rather than writing a fresh table over the unreadable one.
    EXPECT_FALSE(s.Put("new@b.c", {"a", "r", kNewYear})) << text;
    EXPECT_FALSE(s.Delete("a@b.c")) << text;
    auto access = s.Access(base::Context::Background(), Client{}, "a@b.c");
    ASSERT_FALSE(access);
    EXPECT_FALSE(access.error().Is(base::ErrorKind::NotSignedIn)) << "a damaged file would start a new sign-in";
    EXPECT_EQ(read(path_), text);
  }
}

TEST_F(StoreTest, TwoStoresWritingAtOnceLoseNothing) {
  // The sign-in and a mail check each keep their own store on the file; each writes whole files
  // from what it read, so without a shared lock one write would drop the other's entry.
  constexpr int kEach = 40;
  // Each thread opens its own Store on the same path and adds 40 distinct keys, so a lost write
  // shows as fewer than 80 entries.
  auto writer = [&](const std::string& prefix) {
    Store s(path_);
    for (int i = 0; i < kEach; ++i) {
      ASSERT_TRUE(s.Put(prefix + std::to_string(i) + "@example.org", {"a", "r", kNewYear}));
    }
  };
  std::thread a(writer, "a"), b(writer, "b");
  a.join();
  b.join();
  auto t = decodeTable(read(path_));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->size(), 2u * kEach);
}

}  // namespace
}  // namespace msauth
