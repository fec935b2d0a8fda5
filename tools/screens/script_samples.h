// Sample mail in the scripts beyond Latin, Greek and Cyrillic: Japanese, Chinese, Korean, Arabic,
// Hebrew, Hindi and Thai, as inbox rows and as short articles, so shaping, direction and line
// breaking can be judged by eye.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ui/doc.h"
#include "ui/inbox.h"

namespace screens {

// The inbox with one row per script, and the same rows on a page with Latin mail.
std::vector<std::pair<std::string, ui::InboxView>> ScriptInboxSamples();

// One letter per script, laid out for the current geometry.
std::vector<std::pair<std::string, ui::Doc>> ScriptArticleSamples(ui::Renderer& r);

}  // namespace screens
