#include "base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace base {

namespace {

Error osError(std::string_view what, const std::string& path) {
  return Error{std::string(what) + " " + path + ": " + std::strerror(errno)};
}

// Gives up on the temporary file: closes it when fd is open, removes it, and returns e.
Status abandon(int fd, const std::string& tmp, Error e) {
  if (fd >= 0) ::close(fd);
  ::unlink(tmp.c_str());
  return std::unexpected(std::move(e));
}

// The folder that holds path ("." for a bare name): its entry for path is what the rename changed.
std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

Status syncFolder(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(osError("open", dir));
  if (::fsync(fd) != 0) {
    Error e = osError("sync", dir);
    ::close(fd);
    return std::unexpected(std::move(e));
  }
  ::close(fd);
  return {};
}

}  // namespace

Status WriteFileWhole(const std::string& path, std::string_view data, mode_t mode) {
  const std::string tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return std::unexpected(osError("open", tmp));
  // open() applies the umask; the permissions are part of the contract, so set them exactly.
  if (::fchmod(fd, mode) != 0) return abandon(fd, tmp, osError("chmod", tmp));
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return abandon(fd, tmp, osError("write", tmp));
    done += static_cast<size_t>(n);
  }
  // The data must be on the disk before the rename makes it the file: otherwise a power loss
  // can leave the new name pointing at an empty file and neither version of the contents.
  if (::fsync(fd) != 0) return abandon(fd, tmp, osError("sync", tmp));
  if (::close(fd) != 0) return abandon(-1, tmp, osError("close", tmp));
  if (::rename(tmp.c_str(), path.c_str()) != 0) return abandon(-1, tmp, osError("rename", tmp));
  // The rename itself lives in the folder; until that is on the disk the old file may come back.
  return syncFolder(folderOf(path));
}

Result<std::string> ReadFile(const std::string& path, size_t limit) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(osError("open", path));
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Error e = osError("read", path);
      ::close(fd);
      return std::unexpected(e);
    }
    if (n == 0) break;
    if (out.size() + static_cast<size_t>(n) > limit) {
      ::close(fd);
      return Fail(path + ": file is too large");
    }
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

}  // namespace base
