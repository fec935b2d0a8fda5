// WriteFileWhole's order of work against power loss, seen through the system calls it makes: this
// binary is linked with fchmod, fsync and rename wrapped (-Wl,--wrap), so each call is recorded
// and any one of them can be made to fail.
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/files.h"

namespace {

bool recording = false;
std::vector<std::string> calls;  // "chmod", "sync file", "sync folder", "rename"
std::string failing;             // the call that fails with EIO
ino_t syncedFolder = 0;

// Records one call; true when it must fail.
bool record(const std::string& what) {
  if (!recording) return false;
  calls.push_back(what);
  if (what != failing) return false;
  errno = EIO;
  return true;
}

}  // namespace

extern "C" {
int __real_fchmod(int fd, mode_t mode);
int __real_fsync(int fd);
int __real_rename(const char* from, const char* to);

int __wrap_fchmod(int fd, mode_t mode) { return record("chmod") ? -1 : __real_fchmod(fd, mode); }

int __wrap_fsync(int fd) {
  struct stat st {};
  ::fstat(fd, &st);
  bool folder = S_ISDIR(st.st_mode);
  if (folder && recording) syncedFolder = st.st_ino;
  return record(folder ? "sync folder" : "sync file") ? -1 : __real_fsync(fd);
}

int __wrap_rename(const char* from, const char* to) {
  return record("rename") ? -1 : __real_rename(from, to);
}
}

namespace base {
namespace {

namespace fs = std::filesystem;

TEST(WriteFileWholeSync, SyncsTheFileBeforeTheRenameAndTheFolderAfter) {
  const fs::path dir = fs::temp_directory_path() / ("penwick-sync-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "mail.json").string();
  struct Case {
    const char* failing;
    std::vector<std::string> calls;
    bool ok;
    const char* contents;  // afterwards
  };
  const Case cases[] = {
      {"", {"chmod", "sync file", "rename", "sync folder"}, true, "new"},
      {"chmod", {"chmod"}, false, "old"},
      {"sync file", {"chmod", "sync file"}, false, "old"},
      {"rename", {"chmod", "sync file", "rename"}, false, "old"},
      // The new contents are in place but not known to be on the disk: say so.
      {"sync folder", {"chmod", "sync file", "rename", "sync folder"}, false, "new"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteFileWhole(path, "old", 0600));
    calls.clear();
    failing = c.failing;
    syncedFolder = 0;
    recording = true;
    Status st = WriteFileWhole(path, "new", 0600);
    recording = false;
    EXPECT_EQ(st.has_value(), c.ok) << c.failing;
    EXPECT_EQ(calls, c.calls) << c.failing;
    EXPECT_EQ(*ReadFile(path, 100), c.contents) << c.failing;
    EXPECT_FALSE(fs::exists(path + ".tmp")) << c.failing;
    if (!c.ok) {
      EXPECT_NE(st.error().text.find(dir.string()), std::string::npos) << st.error().text;
    }
    if (c.calls.back() == "sync folder") {
      struct stat d {};
      ASSERT_EQ(::stat(dir.c_str(), &d), 0);
      EXPECT_EQ(syncedFolder, d.st_ino) << c.failing;
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace base
