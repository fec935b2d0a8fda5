#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "base/utf8.h"
#include "ui/inbox.h"
#include "ui/renderer_suite.h"
#include "ui/text.h"
#include "ui/ui.h"

namespace ui {
namespace {

using Shaping = RendererSuite;

size_t chars(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) base::NextChar(s, i);
  return n;
}

std::set<uint32_t> indexes(Face& f, std::string_view s) {
  std::set<uint32_t> out;
  for (const Placed& p : f.Shape(s).glyphs) out.insert(p.index);
  return out;
}

// Each script's face holds its letters in every style of the family (the script faces have one
// style, which stands in for all three), and none of them comes out as the missing-glyph box.
TEST_F(Shaping, EveryScriptHasItsFaceInEveryStyle) {
  const std::string samples[] = {
      "العربية مرحبا", "עברית שלום", "हिन्दी नमस्ते", "বাংলা নমস্কার", "தமிழ் வணக்கம்", "ภาษาไทย สวัสดี",
      "中文 简体 繁體", "日本語 ひらがな カタカナ", "한국어 안녕하세요", "「引用」、。！？（）",
  };
  for (Face* f : {r_->body.get(), r_->bodyHead.get(), r_->note.get()}) {
    for (const std::string& s : samples) {
      for (size_t i = 0; i < s.size();) {
        char32_t c = base::NextChar(s, i);
        if (c == ' ') continue;
        EXPECT_TRUE(f->Has(c)) << s << ": U+" << std::hex << static_cast<uint32_t>(c);
      }
      for (const Placed& p : f->Shape(s).glyphs) EXPECT_NE(p.index, 0u) << s;
      EXPECT_GT(f->Advance(s), 0) << s;
    }
  }
}

// What the shaper makes of each script: letters join, clusters and conjuncts form, marks stack.
TEST_F(Shaping, ScriptsShapeAsWritten) {
  Face& f = *r_->body;
  // Arabic: inside a word no letter keeps its isolated form.
  for (std::string_view letter : {"س", "ل", "ا"}) {
    const uint32_t isolated = f.Shape(letter).glyphs.at(0).index;
    EXPECT_FALSE(indexes(f, "سلام").contains(isolated)) << letter;
  }
  // Conjuncts and ligatures: fewer glyphs than characters.
  for (std::string_view s : {"क्ष", "क्त", "ক্ষ", "ন্দ"}) EXPECT_LT(f.Shape(s).glyphs.size(), chars(s)) << s;
  // Tamil's two-part vowel sign splits around its consonant: more glyphs than characters, the
  // first part drawn before the consonant.
  const Shaped& ko = f.Shape("கொ");
  ASSERT_EQ(ko.glyphs.size(), 3u);
  EXPECT_EQ(ko.glyphs[1].index, f.Shape("க").glyphs.at(0).index);
  // Thai: a tone mark over an upper vowel is raised above it, not drawn on top of it.
  const Shaped& low = f.Shape("ท่"), &high = f.Shape("ที่");
  ASSERT_EQ(low.glyphs.size(), 2u);
  ASSERT_EQ(high.glyphs.size(), 3u);
  EXPECT_TRUE(high.glyphs[2].y > low.glyphs[1].y || high.glyphs[2].index != low.glyphs[1].index);
  // Latin kerns where the face has the pair.
  EXPECT_LT(f.Advance("AV"), f.Advance("A") + f.Advance("V"));
  EXPECT_LT(f.Advance("To"), f.Advance("T") + f.Advance("o"));
}

// A character no face has is drawn as a visible box of its own width, not dropped.
TEST_F(Shaping, MissingCharactersShowAsABox) {
  Face& f = *r_->body;
  const Shaped& s = f.Shape("a🚀b");
  ASSERT_EQ(s.glyphs.size(), 3u);
  EXPECT_EQ(s.glyphs[1].index, 0u);
  EXPECT_GT(f.Advance("a🚀b"), f.Advance("ab"));
  base::Image img = base::Image::Filled(120, 80, White);
  text(img, f, Black, 10, 60, "🚀");
  EXPECT_NE(img.pix, base::Image::Filled(120, 80, White).pix);
}

// A paragraph's direction is that of its first strong character.
TEST(Direction, FirstStrongCharacterDecides) {
  struct Case {
    std::string_view text;
    bool rtl;
  };
  const Case cases[] = {
      {"שלום world", true}, {"123, مرحبا", true}, {"hello שלום", false}, {"", false},
      {"12 34", false},     {"\u200Fabc", true},  {"«مرحبا»", true},     {"Ελληνικά", false},
  };
  for (const Case& c : cases) EXPECT_EQ(RightToLeft(c.text), c.rtl) << c.text;
}

// Right to left, numbers and Latin words inside keep their own order: "שלום 123 world" shows,
// from the left, "world", "123", then the Hebrew word, whose first letter is the rightmost glyph.
TEST_F(Shaping, RightToLeftParagraphsAreOrderedByTheBidiAlgorithm) {
  Face& f = *r_->body;
  auto first = [&](std::string_view s) { return f.Shape(s).glyphs.at(0).index; };
  const uint32_t w = first("w"), one = first("1"), two = first("2"), three = first("3"), shin = first("ש");
  const std::vector<Placed> g = f.Shape("שלום 123 world").glyphs;
  ASSERT_EQ(g.size(), 14u);
  EXPECT_EQ(g.front().index, w);
  EXPECT_EQ(g[6].index, one);
  EXPECT_EQ(g[7].index, two);
  EXPECT_EQ(g[8].index, three);
  EXPECT_EQ(g.back().index, shin);
  for (size_t i = 1; i < g.size(); ++i) EXPECT_GE(g[i].x, g[i - 1].x) << i;
  // Left to right text with a Hebrew word: the word's letters run right to left in its place.
  const std::vector<Placed> h = f.Shape("ab שלום").glyphs;
  ASSERT_EQ(h.size(), 7u);
  EXPECT_EQ(h.back().index, shin);
}

// A right-to-left text drawn in a span ends at its right edge; wrapped, each line keeps the
// paragraph's direction even when it starts with a Latin word.
TEST_F(Shaping, RightToLeftTextIsAlignedRightAndKeepsItsDirectionPerLine) {
  Face& f = *r_->body;
  base::Image img = base::Image::Filled(600, 80, White);
  textIn(img, f, Black, 20, 580, 60, "שלום עולם");
  int left = 600, right = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 600; ++x)
      if (img.At(x, y) != White) left = std::min(left, x), right = std::max(right, x);
  EXPECT_GT(left, 300);
  EXPECT_GE(right, 560);
  EXPECT_LE(right, 580);
  const std::string para = "שלום עולם Penwick reads mail שלום";
  for (const std::string& line : wrap(f, para, f.Width("שלום עולם"), 0)) EXPECT_TRUE(RightToLeft(line)) << line;
  for (const std::string& line : wrap(f, "Latin first שלום עולם שלום עולם", f.Width("שלום עולם"), 0))
    EXPECT_FALSE(RightToLeft(line)) << line;
}

// The leftmost and rightmost inked columns of the rectangle's rows, as {x0, x1}; {W, 0} if blank.
std::pair<int, int> inkSpan(const base::Image& img, const Rect& r) {
  int left = img.width, right = 0;
  for (int y = r.Y0; y < r.Y1; ++y)
    for (int x = r.X0; x < r.X1; ++x)
      if (img.At(x, y) != White) left = std::min(left, x), right = std::max(right, x);
  return {left, right};
}

// Rows of lists that hold outside text (the mailbox chooser, the save menu) put a right-to-left
// name at the right end of its room, and a left-to-right one at the left, as before.
TEST_F(Shaping, RightToLeftRowsOfListsAreAlignedRight) {
  const Geometry& g = Geom();
  auto [chooser, labels] = r_->Labels("Work", {LabelRow{.Name = "שלום עולם"}, LabelRow{.Name = "Hello world"}}, 0);
  auto [menu, rows] = r_->Menu("Save", {MenuRow{"مرحبا بالعالم", "تم الحفظ"}, MenuRow{"Hello world", "Saved"}}, "");
  struct Case {
    const char* what;
    const base::Image& img;
    Rect rtl, ltr;
    int right;  // where the right-to-left text must end
  } cases[] = {
      {"chooser", chooser, labels.Rows[0], labels.Rows[1], g.W - g.M - 260},
      {"menu", menu, rows.Rows[0], rows.Rows[1], g.W - g.M},
  };
  for (const Case& c : cases) {
    auto inner = [&](Rect r) { return Rect{g.M + 20, r.Y0, g.W, r.Y1 - 2}; };  // no marker, no rule
    auto [rl, rr] = inkSpan(c.img, inner(c.rtl));
    auto [ll, lr] = inkSpan(c.img, inner(c.ltr));
    EXPECT_LE(ll, g.M + 40) << c.what;
    EXPECT_GT(rl, ll + 200) << c.what;
    EXPECT_GE(rr, c.right - 12) << c.what;
    EXPECT_LE(rr, c.right) << c.what;
  }
}

}  // namespace
}  // namespace ui
