/*
 * Tests WriteFileWhole and ReadFile in a per-process folder under the system temp directory: the
 * written file gets exactly the requested mode and no ".tmp" file is left, a failed write keeps
 * the old contents, and a read over its byte limit fails.
 */
#include "base/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace base {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("penwick-files-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // Gives back write and search rights on the folder that the failed-write test makes read-only,
    // so remove_all can delete it.
    fs::permissions(dir_, fs::perms::owner_all);
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(FilesTest, WritesWholeWithExactModeAndLeavesNoTemporary) {
  std::string path = (dir_ / "a.txt").string();
  ::umask(077);
  ASSERT_TRUE(WriteFileWhole(path, "first", 0644));
  ASSERT_TRUE(WriteFileWhole(path, "second", 0600));
  auto got = ReadFile(path, 100);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "second");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST_F(FilesTest, FailedWriteKeepsThePreviousFile) {
  if (::geteuid() == 0) {
    // Root ignores directory permissions; make the rename fail instead with a directory target.
    std::string path = (dir_ / "d").string();
    fs::create_directories(dir_ / "d" / "inner");
    EXPECT_FALSE(WriteFileWhole(path, "x", 0600));
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    return;
  }
  std::string path = (dir_ / "b.txt").string();
  ASSERT_TRUE(WriteFileWhole(path, "keep", 0600));
  // With no write right on the folder, nothing new can be created or renamed in it, so the write
  // fails and "keep" stays.
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(WriteFileWhole(path, "lost", 0600));
  EXPECT_EQ(*ReadFile(path, 100), "keep");
}

TEST_F(FilesTest, ReadRefusesFilesOverTheLimit) {
  std::string path = (dir_ / "big").string();
  ASSERT_TRUE(WriteFileWhole(path, std::string(1000, 'x'), 0600));
  // The limit is inclusive: 1000 bytes read with a limit of 1000 but fail with 999, and a missing
  // file fails too.
  EXPECT_FALSE(ReadFile(path, 999));
  EXPECT_TRUE(ReadFile(path, 1000));
  EXPECT_FALSE(ReadFile((dir_ / "missing").string(), 10));
}

}  // namespace
}  // namespace base
