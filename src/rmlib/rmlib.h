// rmlib puts PDF files into the tablet's document library: it finds or creates a top-level
// folder by its visible name, writes document entries into it and turns titles into names.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/error.h"

namespace rmlib {

// The time an entry is stamped with. Callers pass it in (the application from its clock) so that
// a test can fix it.
using Time = std::chrono::system_clock::time_point;

// The identifier of the top-level folder called name (case counts) in the library folder,
// created (stamped with now) when there is none. Reports the file system's error when the folder
// cannot be made.
base::Result<std::string> Folder(const std::string& library, std::string_view name, Time now);

// Writes a new document entry holding the PDF data, named Clean(title), inside the folder with
// the identifier parent, stamped with now, and returns its identifier. A failed write leaves no
// file of the entry.
base::Result<std::string> AddPDF(const std::string& library, std::string_view title,
                                 std::string_view parent, std::string_view data, Time now);

// The visible name AddPDF gives a document with this title.
std::string Clean(std::string_view title);

}  // namespace rmlib
