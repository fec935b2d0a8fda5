// Inside the library writer: identifiers, the records of an entry's JSON files, and how those
// files are encoded and written.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/files.h"
#include "rmlib/rmlib.h"

namespace rmlib {

// The .metadata file of an entry, fields in the order they are written.
struct Metadata {
  bool Deleted = false;
  std::string LastModified;  // milliseconds since 1970-01-01 UTC, in decimal digits
  bool MetadataModified = false;
  bool Modified = false;
  std::string Parent;  // the containing folder's identifier; empty at the top level
  bool Pinned = false;
  bool Synced = false;
  std::string Type;  // "DocumentType" or "CollectionType"
  int Version = 1;
  std::string VisibleName;
};

// The .content file of a PDF document; every value is fixed.
struct Content {};

inline constexpr std::string_view documentType = "DocumentType";
inline constexpr std::string_view collectionType = "CollectionType";

// A new random version 4 UUID in lower-case 8-4-4-4-12 form.
base::Result<std::string> newID();

// A metadata record for a new entry, stamped with now (to the millisecond, rounded down).
Metadata meta(std::string_view type, std::string_view name, std::string_view parent, Time now);

// The files' exact bytes: four-space indent, no final line feed.
std::string encode(const Metadata& m);
std::string encode(const Content& c);

// Writes the encoded value to path + ".tmp" with permissions 0644, then renames it to path.
base::Status write(const std::string& path, const Metadata& m);

// Creates the top-level folder called name under the identifier id (Folder's second half).
base::Result<std::string> createFolder(const std::string& library, std::string_view name,
                                       const std::string& id, Time now);

// How AddPDF writes each file whole: base::WriteFileWhole, or in tests one that fails where the
// file system seldom does.
using WriteWhole =
    std::function<base::Status(const std::string& path, std::string_view data, mode_t mode)>;

// AddPDF's writing steps with a given identifier, so tests can place obstacles where the files go.
base::Result<std::string> addPDFAs(const std::string& library, std::string_view title,
                                   std::string_view parent, std::string_view data,
                                   const std::string& id, Time now,
                                   const WriteWhole& writeWhole = base::WriteFileWhole);

}  // namespace rmlib
