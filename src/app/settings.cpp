// settings.json: read leniently (what is missing or damaged takes its default, unknown keys are
// passed over, values out of range are brought into it) and written whole.
#include "app/settings.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <nlohmann/json.hpp>

#include "base/files.h"

namespace app {

namespace {

// Far more than the file ever holds; a larger one is not ours.
constexpr size_t kMaxSettingsBytes = 64 << 10;

// Reads one integer key into out, which keeps its value when the key is missing or damaged.
// False when the key is there with a value that is no number: such a file was damaged or
// written by hand wrongly.
bool readInt(const nlohmann::json& j, const char* key, int& out) {
  auto it = j.find(key);
  if (it == j.end()) return true;
  if (!it->is_number()) return false;
  // A float or a huge number is still a number the user meant as one: clamp it later.
  double v = it->get<double>();
  if (v != v) return false;  // NaN cannot come from JSON text, but stay safe
  out = static_cast<int>(std::clamp(v, -1e6, 1e6));
  return true;
}

bool readBool(const nlohmann::json& j, const char* key, bool& out) {
  auto it = j.find(key);
  if (it == j.end()) return true;
  if (!it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

}  // namespace

Settings Clamped(Settings s) {
  s.TextSize = std::clamp(s.TextSize, 1, kTextSizes);
  s.DeepEvery = std::clamp(s.DeepEvery, kMinDeepEvery, kMaxDeepEvery);
  s.CheckEvery = std::clamp(s.CheckEvery, 0, kMaxCheckEvery);
  return s;
}

loadedSettings LoadSettings(const std::string& path, const Settings& defaults) {
  loadedSettings out{Clamped(defaults), false};
  std::error_code ec;
  if (!std::filesystem::exists(path, ec) && !ec) return out;  // a first start
  auto text = base::ReadFile(path, kMaxSettingsBytes);
  if (!text) {
    out.damaged = true;
    return out;
  }
  return DecodeSettings(*text, defaults);
}

loadedSettings DecodeSettings(std::string_view text, const Settings& defaults) {
  loadedSettings out{Clamped(defaults), false};
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    out.damaged = true;
    return out;
  }
  // Each key is read on its own: one damaged value keeps its default and leaves the others as
  // the user set them.
  Settings s = out.settings;
  const bool read[] = {readInt(j, "textSize", s.TextSize), readBool(j, "webImages", s.WebImages),
                       readInt(j, "deepRefreshEvery", s.DeepEvery),
                       readInt(j, "checkEveryMinutes", s.CheckEvery)};
  out.settings = Clamped(s);
  out.damaged = std::find(std::begin(read), std::end(read), false) != std::end(read);
  return out;
}

std::string EncodeSettings(const Settings& s) {
  nlohmann::ordered_json j;
  j["textSize"] = s.TextSize;
  j["webImages"] = s.WebImages;
  j["deepRefreshEvery"] = s.DeepEvery;
  j["checkEveryMinutes"] = s.CheckEvery;
  return j.dump(2) + "\n";
}

base::Status SaveSettings(const std::string& path, const Settings& s) {
  return base::WriteFileWhole(path, EncodeSettings(s), 0600);
}

}  // namespace app
