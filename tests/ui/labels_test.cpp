// The two list screens: the mailbox chooser's paging and marks, and the menu's rows and marks.
#include <gtest/gtest.h>

#include "ui/inbox.h"
#include "ui/rect_print.h"
#include "ui/ui.h"

namespace ui {
namespace {

std::vector<LabelRow> boxes(int n) {
  std::vector<LabelRow> rows;
  for (int i = 0; i < n; ++i) rows.push_back({"Box " + std::to_string(i), false, i % 3 == 0});
  return rows;
}

class ListScreens : public ::testing::Test {
 protected:
  void SetUp() override { SetupRot(PaperPro, 0); }
  Renderer r = NewRenderer();
};

TEST_F(ListScreens, LabelsPagesThroughTheFullList) {
  const Geometry& g = Geom();
  // Two full pages plus three rows, so three pages: with LR = 5, n = 13 and the last page holds
  // entries 10 to 12.
  const int n = 2 * g.LR + 3;
  struct Case {
    int asked, shown, rows;
    bool prev, next;
  } cases[] = {
      {0, 0, g.LR, false, true}, {1, 1, g.LR, true, true}, {2, 2, 3, true, false},
      {9, 2, 3, true, false},    {-4, 0, g.LR, false, true},
  };
  // A page number past either end is clamped, so 9 shows the last page and -4 the first.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    auto [img, lay] = r.Labels("Work", boxes(n), c.asked);
    EXPECT_EQ(lay.Pages, 3);
    ASSERT_EQ(lay.Rows.size(), static_cast<size_t>(c.rows));
    ASSERT_EQ(lay.Index.size(), lay.Rows.size());
    for (int i = 0; i < c.rows; ++i) {
      // Index maps each drawn row back to its position in the full list, page * LR + row.
      EXPECT_EQ(lay.Index[i], c.shown * g.LR + i);
      // Rows start at y = 250 and stack LRH apart, each spanning the full width.
      EXPECT_EQ(lay.Rows[i], (Rect{0, 250 + i * g.LRH, g.W, 250 + (i + 1) * g.LRH}));
    }
    EXPECT_EQ(lay.Back, g.BACK);
    // An empty Prev or Next rectangle means there is no page in that direction.
    EXPECT_EQ(!lay.Prev.Empty(), c.prev);
    EXPECT_EQ(!lay.Next.Empty(), c.next);
  }
}

// An empty list still counts one page, and the asked page 3 falls back to it.
TEST_F(ListScreens, LabelsWithoutMailboxesHasOnePageAndNoRows) {
  auto [img, lay] = r.Labels("Work", {}, 3);
  EXPECT_EQ(lay.Pages, 1);
  EXPECT_TRUE(lay.Rows.empty());
  EXPECT_TRUE(lay.Prev.Empty());
  EXPECT_TRUE(lay.Next.Empty());
}

TEST_F(ListScreens, OnlyTheCurrentMailboxIsMarked) {
  const Geometry& g = Geom();
  std::vector<LabelRow> rows = {{"Inbox", false, false}, {"Sent", true, true}, {"Trash", false, true}};
  auto [img, lay] = r.Labels("Work", rows, 0);
  // The marker bar is sampled a few pixels inside the margin, halfway down the row.
  auto bar = [&](int i) { return img.At(g.M + 6, lay.Rows[i].Y0 + g.LRH / 2); };
  EXPECT_EQ(bar(0), White);
  EXPECT_EQ(bar(1), Red);  // built-in and current: marked all the same
  EXPECT_EQ(bar(2), White);
}

TEST_F(ListScreens, MenuKeepsRowsBelowTheScreen) {
  const Geometry& g = Geom();
  std::vector<MenuRow> rows(12, MenuRow{"Action", "What it does", false, false});
  rows[1].Done = true;
  rows[2].Bad = true;
  auto [img, lay] = r.Menu("Save", rows, "A closing note.");
  EXPECT_EQ(lay.Back, g.BACK);
  ASSERT_EQ(lay.Rows.size(), rows.size());
  // Menu rows are 190 pixels tall from y = 250, so row 11 starts at 2340.
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(lay.Rows[i], (Rect{0, 250 + 190 * static_cast<int>(i), g.W, 440 + 190 * static_cast<int>(i)}));
  EXPECT_GT(lay.Rows.back().Y0, g.H);
  // Only the failure is red; the row that is done is marked in the normal ink.
  const base::Color bars[] = {White, Black, Red};
  // At y = Y0 + 95, the sample falls halfway down each 190-pixel row.
  for (int i : {0, 1, 2}) EXPECT_EQ(img.At(g.M + 6, lay.Rows[i].Y0 + 95), bars[i]) << i;
}

}  // namespace
}  // namespace ui
