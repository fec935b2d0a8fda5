// Touching the program's screens as a finger would: a tap in the middle of a rectangle, and text
// typed key by key on the on-screen keyboard.
#pragma once

#include <string>

#include "e2e/harness.h"
#include "ui/ui.h"

namespace e2e {

// Tap taps the middle of k and lets the updates it causes arrive.
void Tap(Rig& rig, const ui::Rect& k);
// Type types text on the keyboard of the kind, key by key, switching to the digit layer and back
// for the characters it holds; it ends on the letters.
void Type(Rig& rig, ui::Renderer& r, const std::string& text, int kind);

}  // namespace e2e
