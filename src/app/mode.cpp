// The text form of the modes.
#include "app/mode.h"

#include <array>
#include <utility>

namespace app {

namespace {

// In the order of the enumeration, so a mode's name is found by its value.
constexpr std::array<std::pair<Mode, std::string_view>, 19> kNames{{
    {Mode::Inbox, ""},
    {Mode::Msg, "msg"},
    {Mode::Labels, "labels"},
    {Mode::Save, "save"},
    {Mode::Reply, "reply"},
    {Mode::Canned, "canned"},
    {Mode::Type, "type"},
    {Mode::Draw, "draw"},
    {Mode::Confirm, "confirm"},
    {Mode::Accounts, "accounts"},
    {Mode::AddEmail, "addemail"},
    {Mode::AddServer, "addserver"},
    {Mode::AddSend, "addsend"},
    {Mode::AddPass, "addpass"},
    {Mode::SignIn, "signin"},
    {Mode::Settings, "settings"},
    {Mode::To, "to"},
    {Mode::Subject, "subject"},
    {Mode::RenameTab, "renametab"},
}};

// Checked at compile time: each entry's mode, as an integer, must equal its index, which lets
// ModeName pick a name by the mode's value without searching.
constexpr bool inOrder() {
  for (size_t i = 0; i < kNames.size(); i++) {
    if (static_cast<size_t>(kNames[i].first) != i) return false;
  }
  return true;
}
// Reordering the entries, or inserting a mode mid-enumeration without its entry, fails the build
// here.
static_assert(inOrder(), "kNames must list the modes in the order of the enumeration");

}  // namespace

std::string_view ModeName(Mode m) {
  auto i = static_cast<size_t>(m);
  // A value past the table, such as 19 for a mode added after RenameTab without an entry, gives
  // "", the inbox's name.
  return i < kNames.size() ? kNames[i].second : "";
}

Mode ParseMode(std::string_view name) {
  // The first entry whose name matches wins; "" matches Mode::Inbox's entry.
  for (const auto& [m, n] : kNames) {
    if (n == name) return m;
  }
  // Unknown names fall back to the inbox, the rest state.
  return Mode::Inbox;
}

}  // namespace app
