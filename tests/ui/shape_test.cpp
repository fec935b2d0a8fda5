#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "base/utf8.h"
#include "ui/ui.h"

namespace ui {
namespace {

class Shaping : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    SetupRot(PaperPro, 0);
    r_ = new Renderer(NewRenderer());
  }
  static void TearDownTestSuite() { delete r_; }
  static Renderer* r_;
};
Renderer* Shaping::r_ = nullptr;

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

}  // namespace
}  // namespace ui
