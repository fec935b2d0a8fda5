#include "rmlib/rmlib.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/files.h"
#include "rmlib/entry.h"

namespace rmlib {

namespace {

// Everything in the library is readable by the tablet's reader, which runs as another user.
constexpr mode_t fileMode = 0644;

bool isFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Removes whatever files of a half-written entry exist, the .metadata too: a write can fail after
// its rename (syncing the folder), and a .metadata left behind lists a document with no file. The
// identifier is new, so every such file is ours. Only files: unlink leaves alone a folder that
// happens to stand at one of these names, since it is not ours.
void removeEntry(const std::string& stem) {
  for (const char* ext :
       {".pdf", ".pdf.tmp", ".content", ".content.tmp", ".metadata", ".metadata.tmp"}) {
    ::unlink((stem + ext).c_str());
  }
}

}  // namespace

base::Result<std::string> AddPDF(const std::string& library, std::string_view title,
                                 std::string_view parent, std::string_view data, Time now) {
  if (!isFolder(library)) return base::Fail("the tablet's library folder was not found");
  if (data.size() <= 4 || !data.starts_with("%PDF-")) return base::Fail("not a PDF file");
  auto id = newID();
  if (!id) return id;
  return addPDFAs(library, title, parent, data, *id, now);
}

base::Result<std::string> addPDFAs(const std::string& library, std::string_view title,
                                   std::string_view parent, std::string_view data,
                                   const std::string& id, Time now, const WriteWhole& writeWhole) {
  const std::string stem = (std::filesystem::path(library) / id).string();
  // The .metadata file comes last: the reader lists an entry by it, and must never find one
  // without its PDF and .content.
  base::Status st = writeWhole(stem + ".pdf", data, fileMode);
  if (st) st = writeWhole(stem + ".content", encode(Content{}), fileMode);
  if (st) {
    st = writeWhole(stem + ".metadata", encode(meta(documentType, Clean(title), parent, now)),
                    fileMode);
  }
  if (!st) {
    removeEntry(stem);
    return std::unexpected(st.error());
  }
  return id;
}

}  // namespace rmlib
