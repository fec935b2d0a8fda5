// The modes' text form and families.
#include "app/mode.h"

#include <gtest/gtest.h>

#include <string>

namespace app {
namespace {

TEST(Mode, TextFormAndFamilies) {
  struct Case {
    Mode mode;
    const char* name;
    bool reply, account;
  };
  const Case cases[] = {
      {Mode::Inbox, "", false, false},           {Mode::Msg, "msg", false, false},
      {Mode::Labels, "labels", false, false},    {Mode::Save, "save", false, false},
      {Mode::Reply, "reply", true, false},       {Mode::Canned, "canned", true, false},
      {Mode::Type, "type", true, false},         {Mode::Draw, "draw", true, false},
      {Mode::Confirm, "confirm", true, false},   {Mode::Accounts, "accounts", false, true},
      {Mode::AddEmail, "addemail", false, true}, {Mode::AddServer, "addserver", false, true},
      {Mode::AddPass, "addpass", false, true},   {Mode::SignIn, "signin", false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ModeName(c.mode), c.name);
    EXPECT_EQ(ParseMode(c.name), c.mode) << c.name;
    EXPECT_EQ(IsReplyMode(c.mode), c.reply) << c.name;
    EXPECT_EQ(IsAccountMode(c.mode), c.account) << c.name;
  }
}

TEST(Mode, UnknownTextIsTheInbox) {
  for (const char* name : {"MSG", "inbox", " msg", "msg ", "sign-in", "x"}) {
    EXPECT_EQ(ParseMode(name), Mode::Inbox) << name;
  }
}

}  // namespace
}  // namespace app
