// Saving to the tablet's library: the texts and rows of the save screen, which the screens gallery
// draws too, and the host part of a link as its row shows it.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/records.h"
#include "ui/inbox.h"

namespace app {

// Every saved item goes into this top-level folder of the library.
inline constexpr char kLibraryFolder[] = "Penwick";

inline constexpr char kSaveTitle[] = "Save to library";
inline constexpr char kSaveNote[] =
    "Saved items go to the \"Penwick\" folder of the tablet's own library, where they open in the "
    "normal reader with pen and highlights. A new item may only show up there after the tablet "
    "has been restarted.";
// The result text of an item whose download is running; a second tap on it starts nothing.
inline constexpr char kDownloading[] = "Downloading...";
// The result text of the message, or of an attached PDF, while it is being saved in the
// background; a second tap on it starts nothing.
inline constexpr char kSaving[] = "Saving...";
// The key of the message itself in the save screen's tables and in Msg::Saved.
inline constexpr char kEmailKey[] = "email";

// The rows of the save screen for message m, whose article has pages pages: the message, each
// attached PDF, each link. Each row shows its last result (results), else whether it was saved
// before, else what it does.
std::vector<ui::MenuRow> saveRows(const Msg& m, int pages,
                                  const std::map<std::string, std::string>& results,
                                  const std::map<std::string, bool>& failed);

// The host part of an address as a link's row shows it: no scheme, path, query or fragment, no
// user part and no leading "www."; a port stays.
std::string host(std::string_view url);

}  // namespace app
