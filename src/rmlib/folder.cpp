#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "base/files.h"
#include "rmlib/entry.h"
#include "rmlib/rmlib.h"

namespace rmlib {

namespace {

namespace fs = std::filesystem;

// A .metadata file is a few hundred bytes; anything far larger is not one of the reader's.
constexpr size_t metadataLimit = 64 * 1024;
constexpr std::string_view metadataExt = ".metadata";

// The names of the library's .metadata files, in byte order.
std::vector<std::string> metadataFiles(const std::string& library) {
  std::vector<std::string> names;
  std::error_code ec;
  // A library that cannot be listed has no folders; making one then reports the real error.
  for (fs::directory_iterator it(library, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() > metadataExt.size() && name.ends_with(metadataExt)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A string member: "" when absent or null, nothing when it has another type.
std::optional<std::string> text(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::string();
  if (!it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Whether a .metadata file's text describes the live top-level folder called name. Files that
// do not parse, or whose members have unexpected types, never match.
bool isTopFolder(const std::string& json, std::string_view name) {
  try {
    auto j = nlohmann::json::parse(json, nullptr, false);
    if (!j.is_object()) return false;
    auto type = text(j, "type"), visible = text(j, "visibleName"), parent = text(j, "parent");
    if (!type || !visible || !parent) return false;
    bool deleted = false;
    if (auto it = j.find("deleted"); it != j.end() && !it->is_null()) {
      if (!it->is_boolean()) return false;
      deleted = it->get<bool>();
    }
    return *type == collectionType && *visible == name && parent->empty() && !deleted;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

// A folder's .content is the same three bytes every time, written in place: the folder only
// exists for the reader once its .metadata follows.
base::Status writeFolderContent(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return base::Fail("open " + path + ": " + std::strerror(errno));
  ::fchmod(fd, 0644);  // exactly, whatever the umask
  static constexpr std::string_view body = "{}\n";
  ssize_t n = ::write(fd, body.data(), body.size());
  const int werr = errno;
  if (::close(fd) != 0 && n == static_cast<ssize_t>(body.size())) {
    return base::Fail("close " + path + ": " + std::strerror(errno));
  }
  if (n != static_cast<ssize_t>(body.size())) {
    return base::Fail("write " + path + ": " + std::strerror(n < 0 ? werr : EIO));
  }
  return {};
}

}  // namespace

base::Result<std::string> Folder(const std::string& library, std::string_view name, Time now) {
  for (const std::string& file : metadataFiles(library)) {
    auto json = base::ReadFile((fs::path(library) / file).string(), metadataLimit);
    if (json && isTopFolder(*json, name)) return file.substr(0, file.size() - metadataExt.size());
  }
  auto id = newID();
  if (!id) return id;
  return createFolder(library, name, *id, now);
}

base::Result<std::string> createFolder(const std::string& library, std::string_view name,
                                       const std::string& id, Time now) {
  const std::string stem = (fs::path(library) / id).string();
  PW_TRY(writeFolderContent(stem + ".content"));
  if (auto st = write(stem + ".metadata", meta(collectionType, name, "", now)); !st) {
    ::unlink((stem + ".content").c_str());  // a .content without its .metadata is only litter
    return std::unexpected(st.error());
  }
  return id;
}

}  // namespace rmlib
