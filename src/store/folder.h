// The data folder's side of the mail cache: mail.json written whole, pictures kept in img/ as
// JPEGs fitted to the article column and PDFs kept in files/, each named by the SHA-1 of its key,
// and the pruning of those no cached message refers to.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/context.h"
#include "base/error.h"
#include "base/image.h"
#include "store/store.h"

namespace store {

// Creates dir with mode when missing. An existing folder keeps the permissions it has.
bool makeDir(const std::string& dir, mode_t mode);

// Writes text as dataDir's mail.json, whole (through mail.json.tmp), making the folder first.
base::Status writeCache(const std::string& dataDir, std::string_view text);
// Removes the mail.json.tmp a program killed while writing the cache left behind. Only while no
// write is under way: a running write owns that file.
void dropHalfWritten(const std::string& dataDir);

// The size a picture of w x h pixels is stored at for an article column of the given width: no
// wider than the column, no higher than 1,400 pixels, never below 1.
std::pair<int, int> storedSize(int w, int h, int column);

// Where the picture and the PDF stored under a key go.
std::string imgPath(const std::string& dataDir, const std::string& key);
std::string filePath(const std::string& dataDir, const std::string& key);

// Stores a picture as a JPEG fitted to column pixels wide; the path, or "" when not stored
// (refused by the picture limits, or ctx done while it decoded).
std::string keep(const base::Context& ctx, const std::string& dataDir, const std::string& key,
                 std::string_view data, int column);
// Stores a PDF; the path, or "" when not stored.
std::string keepFile(const std::string& dataDir, const std::string& key, std::string_view data);

// A stored picture decoded for display; nothing when it is missing or does not decode.
std::optional<base::Image> loadPicture(const std::string& path);

// Deletes the stored pictures and PDFs no message of s refers to. The caller makes sure no
// check is still storing files that s does not hold yet.
void prune(const std::string& dataDir, const saved& s);

}  // namespace store
