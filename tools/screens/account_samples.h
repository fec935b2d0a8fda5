// Sample data for the account screens of the gallery: the list, each add-account step with its
// keyboard and the advice of every provider family, and the Microsoft sign-in in each state.
#pragma once

#include <functional>
#include <string>

#include "base/image.h"
#include "ui/ui.h"

namespace screens {

// Draws every account screen with r and hands each picture to put; false when put failed.
bool PutAccountScreens(ui::Renderer& r, const std::function<bool(const std::string&, const base::Image&)>& put);

}  // namespace screens
