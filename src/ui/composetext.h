// Wrapping the typed-reply text into the lines of its band, again only from where a key press
// can have changed them.
#pragma once

#include <string_view>

#include "ui/ui.h"

namespace ui {

// The lines of text, split at new lines and each piece cleaned and wrapped to the screen, with
// the caret after the last character. The lines of old that the change from old.text to text
// cannot have moved are taken over instead of wrapped again; the result is the same as from an
// empty old layout.
TypedLayout LayOut(Renderer& r, const TypedLayout& old, std::string_view text);

}  // namespace ui
