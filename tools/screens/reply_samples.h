// Sample screens of replying and typing for the gallery: every keyboard layer and kind, the
// typed-reply screen, handwriting with strokes, and the confirmation screen in each state.
#pragma once

#include <functional>
#include <string>

#include "base/image.h"
#include "ui/ui.h"

namespace screens {

using Put = std::function<bool(const std::string& name, const base::Image& img)>;

// Draws the screens for the current geometry and hands each to put; false when put failed.
bool ReplyScreens(ui::Renderer& r, const Put& put);

}  // namespace screens
