// The modes' text form.
#include "app/mode.h"

#include <gtest/gtest.h>

#include <string>

namespace app {
namespace {

// Each mode goes to its text with ModeName and back with ParseMode. The inbox's text is the empty
// string.
TEST(Mode, TextForm) {
  struct Case {
    Mode mode;
    const char* name;
  };
  const Case cases[] = {
      {Mode::Inbox, ""},           {Mode::Msg, "msg"},
      {Mode::Labels, "labels"},    {Mode::Save, "save"},
      {Mode::Reply, "reply"},       {Mode::Canned, "canned"},
      {Mode::Type, "type"},         {Mode::Draw, "draw"},
      {Mode::Confirm, "confirm"},   {Mode::Accounts, "accounts"},
      {Mode::AddEmail, "addemail"}, {Mode::AddServer, "addserver"},
      {Mode::AddSend, "addsend"},   {Mode::AddPass, "addpass"},
      {Mode::SignIn, "signin"},     {Mode::Settings, "settings"},
      {Mode::To, "to"},             {Mode::Subject, "subject"},
      {Mode::RenameTab, "renametab"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ModeName(c.mode), c.name);
    EXPECT_EQ(ParseMode(c.name), c.mode) << c.name;
  }
}

TEST(Mode, UnknownTextIsTheInbox) {
  // Matching is exact: a change of case, a space or a hyphen falls back to the inbox. So does
  // "inbox" itself, since the inbox's text is empty.
  for (const char* name : {"MSG", "inbox", " msg", "msg ", "sign-in", "x"}) {
    EXPECT_EQ(ParseMode(name), Mode::Inbox) << name;
  }
}

}  // namespace
}  // namespace app
