// The confirmation screen: SEND and its notes before, during and after sending and after a
// failure; where the handwriting and the text go; the quoted lines in grey; the note when the
// body does not fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>

#include "ui/rect_print.h"
#include "ui/reply.h"
#include "ui/ui.h"

namespace ui {
namespace {

class Confirm : public ::testing::Test {
 protected:
  void SetUp() override { SetupRot(PaperPro, 0); }
  void TearDown() override { SetupRot(PaperPro, 0); }
  Renderer r = NewRenderer();
};

// The opaque colours found in the rows y0..y1 (antialiased edges aside).
std::set<std::tuple<int, int, int>> colours(const base::Image& img, int y0, int y1, int x0 = 0, int x1 = -1) {
  if (x1 < 0) x1 = img.width;
  std::set<std::tuple<int, int, int>> out;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      base::Color c = img.At(x, y);
      if (c == Black || c == Grey || c == Red || c == LightGrey) out.insert({c.r, c.g, c.b});
    }
  return out;
}
bool has(const base::Image& img, int y0, int y1, base::Color c, int x0 = 0, int x1 = -1) {
  return colours(img, y0, y1, x0, x1).count({c.r, c.g, c.b}) > 0;
}

ConfirmView view() {
  ConfirmView v;
  v.To = "ann@example.org";
  v.Subject = "Re: Minutes";
  v.Body = "Thanks, got it.\n\nOn Mon, Ann wrote:\n> The minutes are attached.";
  return v;
}

TEST_F(Confirm, SendButtonAndNotesFollowTheState) {
  const Geometry& g = Geom();
  const int H = g.H, M = g.M;
  const Rect area{M, H - 250, g.W - M, H - 110};
  struct Case {
    const char* name;
    bool sending, sent;
    const char* err;
    bool send;                // SEND can be tapped
    base::Color fill;         // of the SEND area
    bool hint, errShown, sentNote;
  } cases[] = {
      {"before sending", false, false, "", true, Red, true, false, false},
      {"sending", true, false, "", false, Grey, false, false, false},
      {"sent", false, true, "", false, White, false, false, true},
      {"failed", false, false, "the server refused the message", true, Red, false, true, false},
      {"sending again after a failure", true, false, "timed out", false, Grey, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConfirmView v = view();
    v.Sending = c.sending, v.Sent = c.sent, v.Err = c.err;
    auto [img, lay] = r.Confirm(v);
    EXPECT_EQ(lay.Back, g.BACK);
    EXPECT_EQ(lay.Send, c.send ? area : Rect{});
    EXPECT_EQ(img.At(area.X0 + 2, area.Y0 + 2), c.fill);
    EXPECT_EQ(img.At(area.X1 - 3, area.Y1 - 3), c.fill);
    EXPECT_EQ(has(img, H - 64 - 25, H - 64 + 8, Grey), c.hint);
    EXPECT_EQ(has(img, H - 292 - 25, H - 251, Red), c.errShown);
    EXPECT_EQ(has(img, H - 160 - 40, H - 160 + 10, Black), c.sentNote);
  }
}

TEST_F(Confirm, TextStartsBelowTheHandwritingWhichIsNeverEnlarged) {
  struct Case {
    const char* name;
    Device d;
    int rot, inkW, inkH;
    int shownW, shownH;
  } cases[] = {
      {"no handwriting", PaperPro, 0, 0, 0, 0, 0},
      {"tall picture, pro upright", PaperPro, 0, 1000, 1000, 900, 900},
      {"tall picture, move landscape", PaperProMove, 1, 1000, 1000, 120, 120},
      {"wide picture", PaperPro, 0, 2000, 200, 1420, 142},
      {"small picture", PaperPro, 0, 100, 50, 100, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetupRot(c.d, 0);
    Renderer rr = NewRenderer();
    SetupRot(c.d, c.rot);
    const Geometry& g = Geom();
    ConfirmView v = view();
    v.Body = "Hello";
    base::Image ink = base::Image::Filled(std::max(c.inkW, 1), std::max(c.inkH, 1), Black);
    if (c.inkW) v.Ink = &ink;
    auto [img, lay] = rr.Confirm(v);
    int top = 412;
    if (c.inkW) {
      EXPECT_EQ(img.At(g.M, 422), Black);
      EXPECT_EQ(img.At(g.M + c.shownW - 1, 422 + c.shownH - 1), Black);
      EXPECT_EQ(img.At(g.M + c.shownW, 422 + c.shownH / 2), White);
      EXPECT_EQ(img.At(g.M + c.shownW / 2, 422 + c.shownH), White);
      top = 452 + c.shownH;
    }
    base::Image want = blank();
    text(want, *rr.sum, Black, g.M, top + 38, "Hello");
    for (int y = top; y < top + 52; ++y)
      ASSERT_EQ(std::string(reinterpret_cast<const char*>(img.Row(y)), img.stride),
                std::string(reinterpret_cast<const char*>(want.Row(y)), want.stride))
          << "row " << y;
  }
}

TEST_F(Confirm, QuotedParagraphsAreGrey) {
  const Geometry& g = Geom();
  ConfirmView v = view();
  std::string longQuote = "> ";
  for (int i = 0; i < 40; ++i) longQuote += "quoted words ";
  // Lines: answer (0), blank paragraph (+26), attribution (1), long quote wrapping (2, 3, ...).
  v.Body = "Thanks, got it.\n\nOn Mon, Ann wrote:\n" + longQuote;
  auto [img, lay] = r.Confirm(v);
  auto line = [&](int top) { return std::pair{top, top + 52}; };
  auto [a0, a1] = line(412);
  EXPECT_TRUE(has(img, a0, a1, Black));
  auto [b0, b1] = line(412 + 52 + 26);
  EXPECT_TRUE(has(img, b0, b1, Black));
  for (int top : {412 + 2 * 52 + 26, 412 + 3 * 52 + 26}) {  // the quote's first and wrapped line
    auto [y0, y1] = line(top);
    EXPECT_TRUE(has(img, y0, y1, Grey, 0, g.W)) << top;
    EXPECT_FALSE(has(img, y0, y1, Black)) << top;
  }
}

TEST_F(Confirm, BodyThatFillsTheSpaceEndsWithTheNote) {
  const Geometry& g = Geom();
  // Portrait Paper Pro: lines go from 412 in steps of 52 while they end by H - 400 = 1760, so
  // 25 one-line paragraphs fill the space.
  auto note = [&](int lines) {
    ConfirmView v = view();
    v.Body.clear();
    for (int i = 0; i < lines; ++i) v.Body += "Line\n";
    v.Body.pop_back();
    auto [img, lay] = r.Confirm(v);
    return has(img, g.H - 340 - 25, g.H - 340 + 8, Grey);
  };
  EXPECT_FALSE(note(24));
  EXPECT_TRUE(note(25));
  EXPECT_TRUE(note(80));
  ConfirmView v = view();
  for (int i = 0; i < 80; ++i) v.Body += "\nLine";
  auto [img, lay] = r.Confirm(v);
  // The note has room of its own: nothing black just above it, nothing at all below it to SEND.
  EXPECT_FALSE(has(img, g.H - 400, g.H - 340 - 25, Black));
  EXPECT_FALSE(has(img, g.H - 340 + 8, g.H - 250, Grey));

  // After a failure the note moves up, clear of the reason written above SEND.
  for (const char* err : {"timed out", "the server answered something this program does not understand, twice, "
                                       "and then closed the connection before the message was accepted; try again"}) {
    SCOPED_TRACE(err);
    v.Err = err;
    auto [failed, flay] = r.Confirm(v);
    int greyRows = 0, redRows = 0;
    for (int y = g.H - 460; y < g.H - 251; ++y) {
      bool grey = has(failed, y, y + 1, Grey), red = has(failed, y, y + 1, Red);
      EXPECT_FALSE(grey && red) << "row " << y;
      greyRows += grey, redRows += red;
    }
    EXPECT_GT(greyRows, 0);
    EXPECT_GT(redRows, 0);
  }
}

}  // namespace
}  // namespace ui
