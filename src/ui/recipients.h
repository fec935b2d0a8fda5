// The recipient screen of a new or passed-on message: the addresses chosen so far, the address
// being typed on the keyboard and, between them and the keyboard, the addresses known from the
// mail that begin with what was typed, each a row to tap.
#pragma once

#include <string>
#include <vector>

#include "ui/ui.h"

namespace ui {

// One known address offered as a row.
struct RecipientRow {
  std::string Name;  // the name it came with, or ""
  std::string Addr;
  bool operator==(const RecipientRow&) const = default;
};

// What the recipient screen shows.
struct RecipientView {
  std::string Title;                // top bar
  std::vector<std::string> Chosen;  // the addresses chosen so far
  std::string Typed;                // the address being typed
  std::vector<RecipientRow> Rows;   // at most RecipientRows() are drawn
  std::string Err;                  // why NEXT was refused, or ""
  int Layer = 0;                    // keyboard layer
};

// The rectangles of the recipient screen: one per row drawn, in the view's order.
struct RecipientLayout {
  Rect Back;
  Rect Next;
  std::vector<Rect> Rows;
  std::vector<Key> Keys;
  Rect Entry;  // the inside of the entry box, where the typed address shows
};

// How many rows fit between the field and the keyboard in the current geometry.
int RecipientRows();

}  // namespace ui
