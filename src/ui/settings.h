// The settings screen: the article's text size, web pictures, the deep refresh and the mail check
// while the program is open, each on a row of its own with its controls at the right.
#pragma once

#include <array>
#include <string>

#include "ui/ui.h"

namespace ui {

// What the settings screen shows.
struct SettingsView {
  int TextSize = 2;        // 1 to kTextSteps
  bool WebImages = true;
  int DeepEvery = 6;       // screen changes between deep refreshes
  int CheckEvery = 0;      // minutes between checks; 0 is never
  std::string Note;        // a closing line, such as why the settings could not be kept
  bool NoteBad = false;    // the note is a failure
};

// The rectangles of the settings screen.
struct SettingsLayout {
  Rect Back;
  std::array<Rect, kTextSteps> Sizes;  // one per text size, from the smallest
  Rect WebOn, WebOff;
  Rect DeepLess, DeepMore;
  Rect CheckLess, CheckMore;
};

// The words under a setting's name that say its value.
std::string DeepWords(int every);
std::string CheckWords(int minutes);

}  // namespace ui
