// The account screens: the list of mail accounts with their test results, the one-field entry
// screen of the add-account steps with its keyboard, and the Microsoft device-code sign-in.
#pragma once

#include <string>
#include <vector>

#include "ui/ui.h"

namespace ui {

// One line of the accounts list.
struct AccountRow {
  std::string Name;  // the account's inbox tab title
  std::string Addr;
  std::string Sub;       // how it signs in, the last test result, or the removal question
  bool Done = false;     // Sub is a result or the removal question: drawn in red
  bool Bad = false;      // Sub reports a problem: red, with a red bar at the row's left
  bool Confirm = false;  // the remove button asks "SURE?"
};

// The rectangles of the accounts list; Add and Rename are all zeros when not offered.
struct AccountsLayout {
  Rect Back;
  std::vector<Rect> Rows;
  std::vector<Rect> Remove;  // one per row
  Rect Add;
  Rect Rename;
};

// What the one-field entry screen shows.
struct FieldView {
  std::string Title;      // top bar
  std::string Action;     // the action button's label
  std::string BusyLabel;  // shown instead of the action while a check runs; "" otherwise
  std::string Step;       // a short label above the prompt, or ""
  std::string Prompt;     // what to type
  std::string Value;      // typed so far
  std::string Help;       // advice under the field; paragraphs separated by "\n"
  std::string Err;        // an error, or ""
  int Layer = 0;          // keyboard layer and kind
  int Kind = 0;
  bool operator==(const FieldView&) const = default;
};

// The rectangles of the entry screen; Action is all zeros while a check runs.
struct FieldLayout {
  Rect Back;
  Rect Action;
  std::vector<Key> Keys;
  Rect Entry;  // the inside of the entry box, where the typed value shows
};

// What the sign-in screen shows.
struct SignInView {
  std::string Addr;    // the address being signed in
  std::string Code;    // the user code; "" until known
  std::string URL;     // the page where the code is entered
  std::string Status;  // the status line
  bool Bad = false;    // the sign-in failed
  bool Done = false;   // the sign-in is over
};

struct SignInLayout {
  Rect Back;  // "< BACK" or "< CANCEL"
};

}  // namespace ui
