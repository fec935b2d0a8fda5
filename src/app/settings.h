// The reader's own settings: the article's text size, web pictures, how often the panel is
// cleaned with a deep refresh and how often mail is checked while the program is open. Kept in
// settings.json in the data folder.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace app {

// Settings is what settings.json holds. Every field stays within its range (see Clamped).
struct Settings {
  int TextSize = 2;         // the article's text size, 1 (smallest) to 4
  bool WebImages = true;    // download the pictures designed mail loads from the web
  int DeepEvery = 6;        // a deep refresh every this many screen changes
  int CheckEvery = 0;       // minutes between mail checks while the program is open; 0 is never
  bool operator==(const Settings&) const = default;
};

inline constexpr int kTextSizes = 4;
inline constexpr int kMinDeepEvery = 2, kMaxDeepEvery = 30;
inline constexpr int kMaxCheckEvery = 24 * 60;

// The same settings with every value brought into its range.
Settings Clamped(Settings s);

// What reading settings.json gave: the settings, and whether the file was there but could not be
// used whole (unreadable, not JSON, a known key of the wrong type), so the user hears of it.
struct loadedSettings {
  Settings settings;
  bool damaged = false;
};

// Reads the settings file at path; what it lacks, or holds damaged, comes from defaults. A missing
// file is not damage: it is a first start. Unknown keys are ignored.
loadedSettings LoadSettings(const std::string& path, const Settings& defaults);
// The settings a settings file's text holds, as LoadSettings reads them.
loadedSettings DecodeSettings(std::string_view text, const Settings& defaults);
// The settings file's text for s.
std::string EncodeSettings(const Settings& s);
// Writes s to path whole (see base::WriteFileWhole).
base::Status SaveSettings(const std::string& path, const Settings& s);

// The status line's words when the settings file could not be used.
inline constexpr char kSettingsDamaged[] = "settings.json could not be read: the default settings apply.";

}  // namespace app
