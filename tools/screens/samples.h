// Sample data for the screens gallery: realistic accounts and messages, including the awkward
// ones (long names, foreign scripts, emoji, broken bytes).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ui/inbox.h"

namespace screens {

// Named inbox views: every state of the inbox worth looking at.
std::vector<std::pair<std::string, ui::InboxView>> InboxSamples();

}  // namespace screens
