// Sample data for the gallery's list screens and articles: a mailbox chooser, a menu, and a long
// message with pictures, captions and notes laid out as pages.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/doc.h"
#include "ui/inbox.h"

namespace screens {

struct LabelsSample {
  std::string account;
  std::vector<ui::LabelRow> rows;
  int page = 0;
};
std::vector<std::pair<std::string, LabelsSample>> LabelsSamples();

struct MenuSample {
  std::string title;
  std::vector<ui::MenuRow> rows;
  std::string note;
};
// The save screen in each state: nothing saved, saving, saved, failed.
std::vector<std::pair<std::string, MenuSample>> MenuSamples();

// Installs a picture loader answering the sample articles' picture names.
void InstallPictures(ui::Renderer& r);

// Named documents laid out for the current geometry; the gallery draws their first, a middle and
// their last page.
std::vector<std::pair<std::string, ui::Doc>> ArticleSamples(ui::Renderer& r);

}  // namespace screens
