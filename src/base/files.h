// Files the system owns are replaced whole: written beside the target with ".tmp" appended, then
// renamed over it, so a failed write leaves the previous file intact.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"

namespace base {

// Writes data to path + ".tmp" with the given permissions, syncs it, renames it to path and syncs
// the folder, so that after a power loss path holds either the old or the new contents.
Status WriteFileWhole(const std::string& path, std::string_view data, mode_t mode);

// Reads a whole file, refusing one larger than limit bytes.
Result<std::string> ReadFile(const std::string& path, size_t limit);

}  // namespace base
