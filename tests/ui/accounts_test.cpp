// The account screens: where the list puts its rows, buttons and marks, the entry screen's
// action button and visible end of a long value, and the sign-in screen with and without a code.
#include <gtest/gtest.h>

#include "ui/accounts.h"
#include "ui/rect_print.h"
#include "ui/ui.h"

namespace ui {
namespace {

bool isColour(const base::Image& img, int x, int y, base::Color c) {
  base::Color p = img.At(x, y);
  return p.r == c.r && p.g == c.g && p.b == c.b;
}

// Whether any pixel of the rectangle has the colour.
bool anyColour(const base::Image& img, Rect r, base::Color c) {
  for (int y = r.Y0; y < r.Y1; y++)
    for (int x = r.X0; x < r.X1; x++)
      if (isColour(img, x, y, c)) return true;
  return false;
}

class AccountScreens : public ::testing::TestWithParam<std::pair<Device, int>> {
 protected:
  void SetUp() override {
    SetupRot(GetParam().first, 0);
    r = NewRenderer();
    SetupRot(GetParam().first, GetParam().second);
  }
  Renderer r;
};

TEST_P(AccountScreens, ListRowsButtonsAndMarks) {
  const Geometry& g = Geom();
  std::vector<AccountRow> rows = {
      {.Name = "Home", .Addr = "mira@example.org", .Sub = "App password"},
      {.Name = "Work", .Addr = "mira@work.example", .Sub = "Problem: no answer", .Bad = true},
      {.Name = "Club", .Addr = "c@club.example", .Sub = "Works", .Done = true},
      {.Name = "Old", .Addr = "o@old.example", .Sub = "Tap SURE?", .Done = true, .Confirm = true},
  };
  auto [img, lay] = r.Accounts(rows, true, "A note.");
  EXPECT_EQ(lay.Back, g.BACK);
  ASSERT_EQ(lay.Rows.size(), 4u);
  ASSERT_EQ(lay.Remove.size(), 4u);
  for (int i = 0; i < 4; i++) {
    const int y = 250 + 200 * i;
    EXPECT_EQ(lay.Rows[i], (Rect{0, y, g.W - g.M - 250, y + 200}));
    EXPECT_EQ(lay.Remove[i], (Rect{g.W - g.M - 220, y + 56, g.W - g.M, y + 140}));
    // The bar at the left marks only the failing row.
    EXPECT_EQ(isColour(img, g.M + 6, y + 100, Red), i == 1) << i;
    // The status line is red only for a problem; a result that works is in the normal ink.
    EXPECT_EQ(anyColour(img, {g.M + 34, y + 130, g.W - g.M - 250, y + 165}, Red), i == 1) << i;
    EXPECT_EQ(anyColour(img, {g.M + 34, y + 130, g.W - g.M - 250, y + 165}, Black), i >= 2) << i;
  }
  // SURE? fills its button red; REMOVE is a framed white button.
  EXPECT_TRUE(isColour(img, lay.Remove[3].X0 + 2, lay.Remove[3].Y0 + 2, Red));
  EXPECT_TRUE(isColour(img, lay.Remove[0].X0 + 6, lay.Remove[0].Y0 + 6, White));
  EXPECT_EQ(lay.Add.Y0, 250 + 800 + 40);

  auto [img2, hidden] = r.Accounts(rows, false, "");
  EXPECT_TRUE(hidden.Add.Empty());
}

// RENAME A TAB stands on the add button's row, apart from it, and moves nothing else of the list.
TEST_P(AccountScreens, RenameStandsBesideAddAndMovesNothing) {
  const Geometry& g = Geom();
  const std::vector<AccountRow> rows = {{.Name = "Home", .Addr = "mira@example.org", .Sub = "App password"},
                                        {.Name = "Work", .Addr = "mira@work.example", .Sub = "Works"}};
  for (bool canAdd : {true, false}) {
    SCOPED_TRACE(canAdd);
    auto [plain, before] = r.Accounts(rows, canAdd, "A note.");
    EXPECT_TRUE(before.Rename.Empty());
    for (RenameTabs state : {RenameTabs::Offered, RenameTabs::Choosing}) {
      auto [img, lay] = r.Accounts(rows, canAdd, "A note.", state);
      EXPECT_EQ(lay.Rows, before.Rows);
      EXPECT_EQ(lay.Remove, before.Remove);
      EXPECT_EQ(lay.Add, before.Add);
      EXPECT_EQ(lay.Rename.Y0, 250 + 400 + 40);
      EXPECT_EQ(lay.Rename.X1, g.W - g.M);
      if (canAdd) {
        EXPECT_GE(lay.Rename.X0, lay.Add.X1 + 40);
      }
      // Nothing above the button's row changed; while choosing, the button is filled.
      EXPECT_EQ(anyColour(img, {lay.Rename.X0 + 6, lay.Rename.Y0 + 6, lay.Rename.X0 + 12, lay.Rename.Y0 + 12}, Black),
                state == RenameTabs::Choosing);
      for (int y = 0; y < lay.Rename.Y0; y++)
        for (int x = 0; x < g.W; x++) ASSERT_EQ(img.At(x, y), plain.At(x, y)) << x << "," << y;
    }
  }
  // Without an account there is no tab to rename.
  EXPECT_TRUE(r.Accounts({}, true, "", RenameTabs::Offered).second.Rename.Empty());
}

TEST_P(AccountScreens, EmptyListPutsAddBelowTheNotice) {
  auto [img, lay] = r.Accounts({}, true, std::string(4000, 'x') + " end");
  EXPECT_TRUE(lay.Rows.empty());
  EXPECT_EQ(lay.Add.Y0, 250 + 140);
  EXPECT_EQ(lay.Add.Y1, 250 + 236);
  // A long note stops 80 pixels above the bottom (its last baseline at most H - 80).
  EXPECT_FALSE(anyColour(img, {0, Geom().H - 60, Geom().W, Geom().H}, Grey));
}

TEST_P(AccountScreens, FieldActionAndKeys) {
  FieldView v{.Title = "Add an account", .Action = "NEXT >", .Step = "STEP 1", .Prompt = "Your email address",
              .Value = "mira@example.org", .Help = "Help.\nMore help.", .Err = "That does not look right.",
              .Layer = 2, .Kind = 1};
  auto [img, lay] = r.Field(v);
  EXPECT_EQ(lay.Back, Geom().BACK);
  EXPECT_FALSE(lay.Action.Empty());
  EXPECT_TRUE(isColour(img, lay.Action.X0 + 2, lay.Action.Y0 + 2, Red));
  EXPECT_EQ(lay.Keys, r.keysFor(2, 1));

  v.BusyLabel = "CHECKING...";
  auto [busyImg, busy] = r.Field(v);
  EXPECT_TRUE(busy.Action.Empty());
}

TEST_P(AccountScreens, FieldShowsTheEndOfALongValue) {
  const Geometry& g = Geom();
  // The entry box's inside, with the step shown: prompt at 302, one line, box from 352 + 6.
  const Rect box{g.M + 3, 302 + 50 + 9, g.W - g.M - 3, 302 + 50 + 113};
  FieldView v{.Title = "Add an account", .Action = "NEXT >", .Step = "STEP 2", .Prompt = "Password",
              .Value = std::string(300, 'w') + "END", .Kind = 2};
  auto [img, lay] = r.Field(v);
  // Ink reaches no further than the box's inside: the front of the value was dropped instead.
  EXPECT_FALSE(anyColour(img, {box.X1, box.Y0, box.X1 + 3, box.Y1}, White));
  EXPECT_FALSE(anyColour(img, {box.X1 - 25, box.Y0, box.X1, box.Y1}, Black));
  v.Value = "";
  auto [empty, lay2] = r.Field(v);
  // The caret alone, at the field's left.
  EXPECT_TRUE(anyColour(empty, {g.M + 30, box.Y0, g.M + 60, box.Y1}, Black));
  EXPECT_FALSE(anyColour(empty, {g.M + 70, box.Y0, box.X1, box.Y1}, Black));
}

TEST_P(AccountScreens, SignInWithAndWithoutCode) {
  const Geometry& g = Geom();
  const int O = g.H < 1700 ? 700 : 860;
  SignInView v{.Addr = "ann@outlook.com", .Status = "Asking Microsoft for a code..."};
  auto [wait, l1] = r.SignIn(v);
  EXPECT_EQ(l1.Back, g.BACK);
  // No code box yet.
  EXPECT_FALSE(anyColour(wait, {g.W / 2 - 40, O - 110, g.W / 2 + 40, O - 105}, Black));
  v.Code = "ABCD-1234";
  v.URL = "https://microsoft.example/link";
  v.Status = "Waiting for you to approve.";
  auto [code, l2] = r.SignIn(v);
  EXPECT_TRUE(isColour(code, g.W / 2, O - 108, Black));  // the box's top frame
  EXPECT_TRUE(isColour(code, g.W / 2, O - 100, White));
}

INSTANTIATE_TEST_SUITE_P(Tablets, AccountScreens,
                         ::testing::Values(std::pair{PaperPro, 0}, std::pair{PaperPro, 1},
                                           std::pair{PaperProMove, 0}, std::pair{PaperProMove, 1}));

}  // namespace
}  // namespace ui
