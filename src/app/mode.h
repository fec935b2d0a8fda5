// The screens of the application ("modes") as one vocabulary: the enumeration the shell keeps
// its screens by, and its text form (the names the screens are known by, empty for the inbox).
#pragma once

#include <string_view>

namespace app {

// Mode is the screen that is showing. The inbox is the rest state.
enum class Mode {
  Inbox,      // ""
  Msg,        // "msg": the open message
  Labels,     // "labels": the mailbox chooser
  Save,       // "save": the save menu of the open message
  Reply,      // "reply": the reply choices
  Canned,     // "canned": the ready-made answers
  Type,       // "type": the typed reply and its keyboard
  Draw,       // "draw": the handwritten reply
  Confirm,    // "confirm": the reply about to be sent
  Accounts,   // "accounts": the list of accounts
  AddEmail,   // "addemail": a new account's address
  AddServer,  // "addserver": a new account's server
  AddSend,    // "addsend": a new account's sending server, for a provider we do not know
  AddPass,    // "addpass": a new account's password
  SignIn,     // "signin": the Microsoft device-code sign-in
  Settings,   // "settings": the reader's settings
  To,         // "to": the recipients of a new or passed-on message
  Subject,    // "subject": the subject of a new message
  RenameTab,  // "renametab": an account's tab name being typed
};

// The text form of a mode: "" for the inbox, else its lower-case name.
std::string_view ModeName(Mode m);
// The mode a text names; any text that names none is the inbox.
Mode ParseMode(std::string_view name);

}  // namespace app
