// Folders and documents written into a library folder, as the tablet's reader will find them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "rmlib/entry.h"
#include "rmlib/rmlib.h"
#include "testing/servers.h"

namespace rmlib {
namespace {

namespace fs = std::filesystem;

// 2026-01-01 00:00:00.123456 UTC; entries keep whole milliseconds.
const Time kNow{std::chrono::microseconds{1767225600123456}};
// The stamp kNow yields once its microseconds past the last whole millisecond are dropped.
constexpr char kStamp[] = "1767225600123";

// Each test gets a fresh temporary directory as the library, and the helpers read, write and
// inspect files inside it by bare name.
class Library : public ::testing::Test {
 protected:

  std::string path(const std::string& name) const { return (lib_ / name).string(); }
  // Bytes are written exactly as given, so malformed or oversized metadata can be planted.
  void put(const std::string& name, const std::string& body) const {
    std::ofstream(lib_ / name, std::ios::binary) << body;
  }
  std::string read(const std::string& name) const {
    // Reads at most one megabyte. A failed read is recorded as a test failure and yields an empty
    // string, so the caller can keep comparing.
    auto got = base::ReadFile(path(name), 1 << 20);
    EXPECT_TRUE(got) << name;
    return got.value_or("");
  }
  // Only the permission bits are kept, so the result compares directly with values such as 0644.
  unsigned mode(const std::string& name) const {
    struct stat st;
    EXPECT_EQ(::stat(path(name).c_str(), &st), 0) << name;
    return st.st_mode & 0777;
  }
  // Every file name in the library, for checking what an operation left behind.
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(lib_)) out.insert(e.path().filename().string());
    return out;
  }

  testkit::TempDir tmp_;
  // This member comes after tmp_ because members are built in declaration order; swapping them
  // would call Path() on a TempDir not yet built.
  fs::path lib_ = tmp_.Path();
};

// Builds a .metadata body holding only the members the folder search inspects. The type defaults
// to a folder, so a case can pass DocumentType to show that documents never match.
std::string folderMeta(const std::string& name, const std::string& parent, bool deleted,
                       const std::string& type = "CollectionType") {
  return nlohmann::json{{"deleted", deleted}, {"parent", parent}, {"type", type},
                        {"visibleName", name}, {"version", 1}}
      .dump();
}

TEST_F(Library, FolderIsCreatedOnceThenReused) {
  ::umask(077);  // the library's files are readable by the reader, whatever the umask
  auto id = Folder(lib_.string(), "Penwick", kNow);
  ASSERT_TRUE(id) << id.error().text;
  EXPECT_EQ(names(), (std::set<std::string>{*id + ".content", *id + ".metadata"}));
  // A folder's .content is the literal {} followed by a newline, unlike a document's full Content.
  EXPECT_EQ(read(*id + ".content"), "{}\n");
  EXPECT_EQ(mode(*id + ".content"), 0644u);
  EXPECT_EQ(mode(*id + ".metadata"), 0644u);
  Metadata want = meta(collectionType, "Penwick", "", kNow);
  EXPECT_EQ(want.LastModified, kStamp);
  EXPECT_EQ(read(*id + ".metadata"), encode(want));

  // The second call finds the folder just written through its metadata and returns the same
  // identifier instead of adding two more files.
  auto again = Folder(lib_.string(), "Penwick", kNow);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *id);
  EXPECT_EQ(names().size(), 2u);
  ::umask(022);
}

// Each case starts from an emptied library that holds only its own metadata files. It then expects
// either a planted identifier back, or two new files under a fresh identifier.
TEST_F(Library, FolderSearch) {
  const struct {
    const char* name;
    std::map<std::string, std::string> files;  // .metadata files by identifier
    std::string want;                          // the identifier reused; empty: a new folder
  } cases[] = {
      {"a matching folder", {{"f1", folderMeta("Penwick", "", false)}}, "f1"},
      {"the first in name order",
       {{"b2", folderMeta("Penwick", "", false)}, {"a1", folderMeta("Penwick", "", false)}},
       "a1"},
      {"a deleted folder", {{"f1", folderMeta("Penwick", "", true)}}, ""},
      {"a nested folder", {{"f1", folderMeta("Penwick", "f0", false)}}, ""},
      {"a name in other case", {{"f1", folderMeta("penwick", "", false)}}, ""},
      {"a document of that name", {{"f1", folderMeta("Penwick", "", false, "DocumentType")}}, ""},
      {"malformed files before a match",
       {{"a1", "{\"type\": \"CollectionType\", \"visibleName\": \"Penwick\""},
        {"a2", "[1, 2]"},
        {"a3", "{\"type\": \"CollectionType\", \"visibleName\": \"Penwick\", \"deleted\": \"no\"}"},
        {"a4", "{\"type\": \"CollectionType\", \"visibleName\": \"Penwick\", \"parent\": 7}"},
        {"a5", "\xff\xfe garbage"},
        {"b1", folderMeta("Penwick", "", false)}},
       "b1"},
      {"absent members read as empty",
       {{"f1", "{\"type\": \"CollectionType\", \"visibleName\": \"Penwick\"}"}}, "f1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Recreating the directory clears everything the previous case left, including any folder it
    // created.
    fs::remove_all(lib_);
    fs::create_directory(lib_);
    for (const auto& [id, body] : c.files) put(id + ".metadata", body);
    auto id = Folder(lib_.string(), "Penwick", kNow);
    ASSERT_TRUE(id) << id.error().text;
    if (c.want.empty()) {
      // A new folder's identifier differs from every planted one, and the folder adds exactly its
      // .content and .metadata.
      EXPECT_FALSE(c.files.contains(*id));
      EXPECT_EQ(names().size(), c.files.size() + 2);
    } else {
      EXPECT_EQ(*id, c.want);
      EXPECT_EQ(names().size(), c.files.size());
    }
  }
}

TEST_F(Library, FolderSkipsUnreadableFiles) {
  // A directory named like a metadata file and a file padded past 100 KB are skipped without
  // ending the search, so the later b1 still matches.
  fs::create_directory(lib_ / "a1.metadata");  // cannot be read, even by root
  put("a2.metadata", std::string(100 * 1024, ' ') + folderMeta("Penwick", "", false));  // too big
  put("b1.metadata", folderMeta("Penwick", "", false));
  auto id = Folder(lib_.string(), "Penwick", kNow);
  ASSERT_TRUE(id);
  EXPECT_EQ(*id, "b1");
}

TEST_F(Library, FolderErrors) {
  auto missing = Folder(path("nowhere"), "Penwick", kNow);
  ASSERT_FALSE(missing);
  // When the library is missing, the system's error text is passed through.
  EXPECT_NE(missing.error().text.find("No such file or directory"), std::string::npos);

  // A failed .metadata leaves no lone .content behind.
  fs::create_directories(lib_ / "f1.metadata" / "x");
  // A fixed identifier lets the test put a non-empty directory where f1.metadata must go, so that
  // write fails.
  auto blocked = createFolder(lib_.string(), "Penwick", "f1", kNow);
  ASSERT_FALSE(blocked);
  EXPECT_EQ(names(), (std::set<std::string>{"f1.metadata"}));
}

// Every refusal happens before anything is written. The data must begin with "%PDF-", and a
// regular file given as the library counts as a missing folder.
TEST_F(Library, AddPDFRefusals) {
  put("file", "x");
  const struct {
    std::string library, data, error;
  } cases[] = {
      {path("nowhere"), "%PDF-1.4\n", "the tablet's library folder was not found"},
      {path("file"), "%PDF-1.4\n", "the tablet's library folder was not found"},
      {lib_.string(), "%PDF", "not a PDF file"},
      {lib_.string(), "", "not a PDF file"},
      {lib_.string(), "<html>%PDF-1.4</html>", "not a PDF file"},
      {lib_.string(), "%PDF 1.4 but not quite", "not a PDF file"},
  };
  for (const auto& c : cases) {
    auto got = AddPDF(c.library, "t", "p", c.data, kNow);
    ASSERT_FALSE(got) << c.data;
    EXPECT_EQ(got.error().text, c.error) << c.data;
  }
  // Only the planted file remains, so no refusal left part of an entry behind.
  EXPECT_EQ(names(), (std::set<std::string>{"file"}));
}

TEST_F(Library, AddPDFWritesAnEntry) {
  ::umask(077);
  const std::string pdf = "%PDF-1.4\n% body\n%%EOF\n";
  // A trailing slash on the library path is accepted, and the ".pdf" ending is cut from the
  // visible name.
  auto id = AddPDF(lib_.string() + "/", "Minutes.pdf", "parent-id", pdf, kNow);
  ::umask(022);
  ASSERT_TRUE(id) << id.error().text;
  const std::set<std::string> want{*id + ".pdf", *id + ".content", *id + ".metadata"};
  EXPECT_EQ(names(), want);
  for (const auto& name : want) EXPECT_EQ(mode(name), 0644u) << name;
  EXPECT_EQ(read(*id + ".pdf"), pdf);
  EXPECT_EQ(read(*id + ".content"), encode(Content{}));
  Metadata m = meta(documentType, "Minutes", "parent-id", kNow);
  EXPECT_EQ(m.LastModified, kStamp);
  EXPECT_EQ(read(*id + ".metadata"), encode(m));

  // The same title again is another document, never a replacement.
  auto second = AddPDF(lib_.string(), "Minutes.pdf", "parent-id", "%PDF-", kNow);
  ASSERT_TRUE(second);
  EXPECT_NE(*second, *id);
  EXPECT_EQ(names().size(), 6u);
  EXPECT_EQ(read(*id + ".pdf"), pdf);
}

TEST_F(Library, FailedWriteLeavesNoFileOfTheEntry) {
  // Root ignores permissions, so a folder standing where a file must go makes the step fail.
  for (const char* blocked : {"e1.pdf", "e1.content", "e1.metadata", "e1.pdf.tmp"}) {
    SCOPED_TRACE(blocked);
    fs::remove_all(lib_);
    fs::create_directories(lib_ / blocked / "inner");
    // addPDFAs takes a fixed identifier, so each blocked name can be planted in advance. Blocking
    // e1.pdf.tmp shows that the PDF goes through a temporary file first.
    auto got = addPDFAs(lib_.string(), "t", "p", "%PDF-1.4\n", "e1", kNow);
    ASSERT_FALSE(got);
    EXPECT_FALSE(got.error().text.empty());
    EXPECT_EQ(names(), (std::set<std::string>{blocked}));
  }

  // A write can also fail after its rename, when the folder cannot be synced: the file is then in
  // place all the same, and must go too, the .metadata above all.
  for (const char* failing : {".pdf", ".content", ".metadata"}) {
    SCOPED_TRACE(failing);
    fs::remove_all(lib_);
    fs::create_directories(lib_);
    // This writer really writes the file, then reports a sync error for the one suffix, so the
    // cleanup must remove a file that already exists.
    auto writeThenFail = [&](const std::string& path, std::string_view data,
                            mode_t mode) -> base::Status {
      base::Status st = base::WriteFileWhole(path, data, mode);
      if (st && path.ends_with(failing)) return base::Fail("sync " + lib_.string() + ": I/O error");
      return st;
    };
    auto got = addPDFAs(lib_.string(), "t", "p", "%PDF-1.4\n", "e1", kNow, writeThenFail);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text, "sync " + lib_.string() + ": I/O error");
    // The library ends empty: every file of the entry is removed, whether written before the
    // failing step or by it.
    EXPECT_EQ(names(), std::set<std::string>{});
  }
}

}  // namespace
}  // namespace rmlib
