// Laying messages out as pages, and drawing a page: picture sizes, page breaks that keep headings
// and pictures with what follows, left-out pictures, the envelope, and the page furniture.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "ui/doc.h"
#include "ui/rect_print.h"
#include "ui/ui.h"

namespace ui {
namespace {

TEST(PictureSize, ScalesToTheColumnWithinLimits) {
  // Column 1360 on a screen 2160 high: the height limit is min(2160 - 550, 1000) = 1000.
  struct Case {
    int w, h, iw, ih;
  } cases[] = {
      {1360, 760, 1360, 760},   // exactly the column
      {2720, 1000, 1360, 500},  // wider: shrunk to the column
      {700, 1400, 500, 1000},   // tall: held to the height limit
      {220, 140, 440, 280},     // small: twice its size, not stretched to the column
      {680, 300, 1360, 600},    // exactly half: stretched to the column
      {0, 100, 0, 0},           // no width
      {100, 0, 0, 0},           // no height
      {1, 100000, 0, 0},        // so thin that nothing is left
      {1 << 30, 1 << 30, 1000, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    auto [iw, ih] = pictureSize(c.w, c.h, 1360, 2160);
    EXPECT_EQ(iw, c.iw);
    EXPECT_EQ(ih, c.ih);
  }
  // A low landscape screen lowers the limit.
  EXPECT_EQ(pictureSize(700, 1400, 1360, 1192), (std::pair<int, int>{321, 642}));
}

line text(int before, int h, bool keep) { return line{.text = "x", .before = before, .h = h, .keep = keep}; }

// The page and position of every line, as numbers for short comparisons.
std::vector<std::vector<int>> heights(const std::vector<std::vector<line>>& pages) {
  std::vector<std::vector<int>> out;
  for (const auto& p : pages) {
    out.emplace_back();
    for (const line& l : p) out.back().push_back(l.h);
  }
  return out;
}

TEST(Paginate, KeepsHeadingsAndPicturesWithWhatFollows) {
  const int bottom = 250 + 1000;
  // Fifteen paragraph lines of 62 reach 1180; a heading (keep) and two lines no longer fit.
  std::vector<line> ls;
  for (int i = 0; i < 15; ++i) ls.push_back(text(0, 62, false));
  ls.push_back(text(44, 61, true));  // the heading, told apart by its height
  ls.push_back(text(26, 63, false));
  ls.push_back(text(0, 63, false));
  auto pages = paginate(ls, bottom);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(heights(pages)[1], (std::vector<int>{61, 63, 63}));
  // The first line of a page stands at the top: its space above is not spent there but kept,
  // so the lines can be paged again for another page (a saved document).
  EXPECT_EQ(pages[1][0].before, 44);
  std::vector<line> tight(10, text(0, 62, false));
  tight[0].before = 44;
  EXPECT_EQ(paginate(tight, 250 + 620).size(), 1u);
  EXPECT_EQ(paginate(tight, 40 + 620, 40).size(), 1u);
  tight[1].before = 1;
  EXPECT_EQ(paginate(tight, 40 + 620, 40).size(), 2u);

  // A picture with a caption of four lines moves as one piece.
  ls.resize(14);
  line pic{.before = 34, .h = 300, .keep = true, .img = std::make_shared<const base::Image>(base::Image::New(1, 1))};
  ls.push_back(pic);
  for (int i = 0; i < 4; ++i) ls.push_back(text(0, 38, i < 3));
  pages = paginate(ls, bottom);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(heights(pages)[1], (std::vector<int>{300, 38, 38, 38, 38}));
}

TEST(Paginate, PicturesShrinkToTheRestOfThePageUpToHalf) {
  const int bottom = 250 + 1000;
  // After text reaching y, a picture of 400 (with 14 below it) and a caption line of 38 follow.
  struct Case {
    int lines;  // paragraph lines of 62 before the picture
    int shown;  // the picture's height on the first page; 0 when it moves to the next one
  };
  const Case cases[] = {
      {5, 400},   // fits as it is
      {10, 294},  // 106 too tall: shrunk by that, caption still below it
      {11, 232},
      {12, 0},  // would keep less than half of its height (170): moves on whole
  };
  for (const Case& c : cases) {
    std::vector<line> ls(static_cast<size_t>(c.lines), text(0, 62, false));
    ls.push_back(line{.before = 34, .h = 414, .keep = true,
                      .img = std::make_shared<const base::Image>(base::Image::New(1, 1)), .iw = 600, .ih = 400});
    ls.push_back(text(0, 38, false));
    SCOPED_TRACE(c.lines);
    auto pages = paginate(ls, bottom);
    ASSERT_EQ(pages.size(), c.shown == 0 ? 2u : 1u);
    const line& pic = pages.back()[c.shown == 0 ? 0 : static_cast<size_t>(c.lines)];
    ASSERT_TRUE(pic.img);
    EXPECT_EQ(pages.back().back().h, 38);  // the caption stays with its picture
    if (c.shown == 0) {
      EXPECT_EQ(pic.ih, 400);
      continue;
    }
    EXPECT_EQ(pic.ih, c.shown);
    EXPECT_EQ(pic.iw, 600 * c.shown / 400);  // the same shape
    EXPECT_EQ(pic.h, c.shown + 14);
  }
}

TEST(Paginate, FillsPagesAndBreaksOverlongKeptRuns) {
  const int bottom = 250 + 620;
  std::vector<line> ls(25, text(0, 62, false));
  auto pages = paginate(ls, bottom);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].size(), 10u);
  EXPECT_EQ(pages[2].size(), 5u);
  // A title longer than a page still shows every line: it breaks where it would leave the page.
  std::vector<line> title(13, text(0, 82, true));
  title.push_back(text(26, 62, false));
  pages = paginate(title, bottom);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].size(), 7u);
  EXPECT_EQ(pages[1].size(), 7u);
}

class DocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetupRot(PaperPro, 0);
    r = NewRenderer();
    auto pics = std::make_shared<std::map<std::string, std::shared_ptr<const base::Image>>>();
    (*pics)["blue"] = std::make_shared<const base::Image>(base::Image::Filled(1360, 400, {0, 0, 255, 255}));
    (*pics)["small"] = std::make_shared<const base::Image>(base::Image::Filled(100, 50, {0, 255, 0, 255}));
    (*pics)["flat"] = std::make_shared<const base::Image>(base::Image::Filled(0, 50, {0, 255, 0, 255}));
    r.Load = [pics](const std::string& n) -> std::shared_ptr<const base::Image> {
      auto it = pics->find(n);
      return it == pics->end() ? nullptr : it->second;
    };
  }
  std::vector<line> all(const Doc& d) {
    std::vector<line> out;
    for (const auto& p : d.pages) out.insert(out.end(), p.begin(), p.end());
    return out;
  }
  Renderer r;
};

TEST_F(DocTest, LinesInReadingOrder) {
  std::vector<article::Block> blocks = {
      {.Text = "First paragraph."},
      {.Image = "missing", .Text = "caption of a picture that is not there"},
      {.Image = "flat", .Text = "caption of a picture without width"},
      {.Text = ""},
      {.Heading = true, .Text = "A heading"},
      {.Image = "small", .Text = "Small."},
      {.Image = "blue"},
  };
  Doc d = r.NewDoc("Title", "Work", "From A", blocks, "A note.");
  EXPECT_EQ(d.Source, "Work");
  std::vector<line> ls = all(d);
  std::vector<std::string> texts;
  for (const line& l : ls) texts.push_back(l.img ? "[pic]" : l.rule ? "[rule]" : l.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Title", "From A", "[rule]", "First paragraph.", "A heading", "[pic]",
                                              "Small.", "[pic]", "A note."}));
  const line& small = ls[5];
  EXPECT_EQ(std::make_pair(small.iw, small.ih), std::make_pair(200, 100));
  EXPECT_EQ(small.h, 114);  // with a caption
  EXPECT_TRUE(small.keep);
  EXPECT_FALSE(ls[6].keep);  // the caption's last line lets go
  EXPECT_EQ(ls[7].h, 424);   // without a caption
  EXPECT_FALSE(ls[7].keep);
  EXPECT_EQ(ls[8].f, r.note.get());
}

TEST_F(DocTest, TitleIsWholeAndEnvelopeKeepsItsDate) {
  std::string longText;
  for (int i = 0; i < 60; ++i) longText += "word" + std::to_string(i) + " ";
  Doc d = r.NewDoc(longText, "Work", longText, {}, "");
  std::vector<line> ls = all(d);
  std::string title;
  int env = 0;
  for (const line& l : ls) {
    if (l.f == r.artTitle.get()) title += l.text + " ";
    if (l.f == r.meta.get()) env++;
  }
  EXPECT_EQ(title, longText);
  EXPECT_EQ(env, 2);
  EXPECT_TRUE(ls[ls.size() - 2].text.ends_with("…"));
  EXPECT_TRUE(ls.back().rule);

  // A sender that leaves the date no room on two lines: the date takes a third line of its own
  // and is never cut; an envelope that fits keeps the date beside the sender.
  const std::string date = "Tue, Mar 3, 2026 at 9:12 AM";
  const int column = Geom().W - 2 * Geom().A;
  std::string who = "From Margarethe";
  while (wrap(*r.meta, who + "  \u00b7  " + date, column, 0).size() <= 2) who += " Oberholzer";
  auto envelope = [&](const std::string& env) {
    std::vector<std::string> got;
    for (const line& l : all(r.NewDoc("T", "Work", env, {}, "")))
      if (l.f == r.meta.get()) got.push_back(l.text);
    EXPECT_TRUE(std::none_of(got.begin(), got.end(), [](const std::string& l) { return l.ends_with("…"); }));
    return got;
  };
  std::vector<std::string> lines = envelope(who + "  \u00b7  " + date);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines.back(), date);
  lines = envelope("From Mum  \u00b7  " + date);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("From Mum") && lines[0].ends_with(date)) << lines[0];
}

// The leftmost non-white column in a band of rows, starting from x0; -1 when all is white.
int firstInk(const base::Image& img, int x0, int y0, int y1) {
  for (int x = x0; x < img.width; ++x)
    for (int y = y0; y < y1; ++y)
      if (img.At(x, y) != White) return x;
  return -1;
}

TEST_F(DocTest, ArticlePageFurniture) {
  const Geometry& g = Geom();
  std::vector<article::Block> blocks(40, {.Text = "A paragraph that takes a line or two of the page, no more."});
  blocks.insert(blocks.begin(), {.Image = "blue"});
  Doc longDoc = r.NewDoc("Title", "Work", "From A", blocks, "");
  Doc shortDoc = r.NewDoc("Title", "Work", "From A", {}, "");
  ASSERT_EQ(shortDoc.Pages(), 1);
  ASSERT_GT(longDoc.Pages(), 2);
  const int n = longDoc.Pages(), mid = g.W / 2 + 100, bar = g.H - 123;

  base::Image one = r.Article(shortDoc, 0);
  EXPECT_EQ(one.At(g.W - g.A - 1, bar), Black);  // a full progress bar
  EXPECT_EQ(firstInk(one, mid, g.H - 100, g.H - 55), -1);  // and no hint

  base::Image first = r.Article(longDoc, 0);
  // Below title, envelope and rule: the picture, unscaled.
  EXPECT_EQ(first.At(g.A + 10, 250 + 82 + 62 + 46 + 34 + 10), (base::Color{0, 0, 255, 255}));
  EXPECT_EQ(first.At(g.W - g.A - 1, bar), LightGrey);
  // Glyphs start a pixel or two right of their advance box.
  EXPECT_NEAR(firstInk(first, mid, g.H - 100, g.H - 55),
              g.W - g.A - r.meta->Width("tap right for next page, left for previous"), 3);
  base::Image last = r.Article(longDoc, n - 1);
  EXPECT_NEAR(firstInk(last, mid, g.H - 100, g.H - 55), g.W - g.A - r.meta->Width("end of message"), 3);
  EXPECT_EQ(last.At(g.W - g.A - 1, bar), Black);

  // Out of range: header and counter, but an empty text area.
  base::Image out = r.Article(longDoc, n + 3);
  EXPECT_EQ(firstInk(out, 0, 250, g.H - 160), -1);
  EXPECT_NE(firstInk(out, 0, 60, 160), -1);
}

// Turning back to a page draws it as the first time. A picture drawn smaller than it is keeps its
// scaled copy in place of itself; an enlarged one keeps its own size.
TEST_F(DocTest, PicturesDrawTheSameWhenAPageIsShownAgain) {
  auto gradient = std::make_shared<base::Image>(base::Image::Filled(2000, 300, White));
  for (int y = 0; y < gradient->height; ++y)
    for (int x = 0; x < gradient->width; ++x)
      gradient->Set(x, y, {static_cast<uint8_t>(x % 251), static_cast<uint8_t>(y % 241), 90, 255});
  r.Load = [gradient, loaded = r.Load](const std::string& n) -> std::shared_ptr<const base::Image> {
    return n == "big" ? gradient : loaded(n);
  };
  Doc d = r.NewDoc("Title", "Work", "From A", {{.Image = "big"}, {.Image = "small"}}, "");
  ASSERT_EQ(d.Pages(), 1);
  base::Image first = r.Article(d, 0);
  base::Image again = r.Article(d, 0);
  EXPECT_EQ(first.pix, again.pix);
  std::vector<line> ls = all(d);
  ASSERT_TRUE(ls[3].img && ls[4].img);
  EXPECT_EQ(std::make_pair(ls[3].img->width, ls[3].img->height), std::make_pair(ls[3].iw, ls[3].ih));
  EXPECT_EQ(ls[4].img->width, 100);  // shown at 200 x 100
}

TEST_F(DocTest, HeaderButtonsAndSourcePlace) {
  const Geometry& g = Geom();
  Doc d = r.NewDoc("T", "Work", "", {}, "");
  struct Case {
    bool save, reply;
    int right;
  } cases[] = {{false, false, g.W - g.M}, {true, false, g.SAVE.X0 - 40}, {true, true, g.REPLY.X0 - 40},
               {false, true, g.REPLY.X0 - 40}};
  for (const Case& c : cases) {
    d.Save = c.save, d.Reply = c.reply;
    base::Image img = r.Article(d, 0);
    EXPECT_EQ(img.At(g.SAVE.X0 + 1, g.SAVE.Y0 + 1) == Black, c.save);
    EXPECT_EQ(img.At(g.REPLY.X0 + 1, g.REPLY.Y0 + 1) == Black, c.reply);
    int x = g.BACK.X1 + 20;
    int ink = firstInk(img, x, 90, 119);
    EXPECT_NEAR(ink, c.right - r.btn->Width("WORK"), 3) << c.save << c.reply;
  }
}

TEST(Bilinear, KeepsFlatColoursAndScalesBothWays) {
  base::Image flat = base::Image::Filled(7, 5, {10, 200, 30, 255});
  for (auto [w, h] : {std::pair{14, 10}, std::pair{3, 2}, std::pair{1, 1}}) {
    base::Image out = Bilinear(flat, w, h);
    ASSERT_EQ(out.width, w);
    ASSERT_EQ(out.height, h);
    EXPECT_EQ(out.At(w - 1, h - 1), (base::Color{10, 200, 30, 255}));
  }
  base::Image two = base::Image::Filled(2, 1, Black);
  two.Set(1, 0, White);
  base::Image wide = Bilinear(two, 8, 1);
  EXPECT_EQ(wide.At(0, 0), Black);
  EXPECT_EQ(wide.At(7, 0), White);
  EXPECT_GT(wide.At(4, 0).r, wide.At(3, 0).r);
}

}  // namespace
}  // namespace ui
