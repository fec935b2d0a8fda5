// The picture of a typing screen kept between key presses, so that a key draws and presents
// only what it changed while the screen stays on the panel, as the typed reply does.
#pragma once

#include <cstdint>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "app/app.h"
#include "base/image.h"
#include "ui/ui.h"

namespace app {

// One per screen; every call with mu held. The picture itself is the renderer's (one for all
// these screens); this remembers whether it is still the one this screen last presented.
class keptPicture {
 public:
  // The picture this screen last presented, when the panel still shows it; else null, and the
  // screen is drawn whole.
  base::Image* current(App& a) const ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu);
  // Presents img, a whole drawing of the screen, and keeps it.
  void whole(App& a, base::Image&& img) ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu);
  // Presents the rectangles of the kept picture that a key changed.
  void part(App& a, const std::vector<ui::Rect>& changed) ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu);

 private:
  uint64_t at_ = 0;  // App::presented just after this screen presented; 0: never
};

}  // namespace app
