#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include "base/utf8.h"
#include "ui/breaks.h"
#include "ui/renderer_suite.h"
#include "ui/ui.h"

namespace ui {
namespace {

// The pieces of a text as one string: "|" between pieces, a space after it where white space
// stood before the piece.
std::string show(std::string_view s) {
  std::string out;
  for (const Piece& p : Pieces(s)) {
    if (!out.empty()) out += p.space ? "| " : "|";
    out += p.text;
  }
  return out;
}

TEST(Breaks, LinesEndWhereEachScriptAllows) {
  struct Case {
    const char* script;
    std::string in, want;
  };
  const Case cases[] = {
      // Between ideographs and kana, never before closing punctuation or small kana, never after
      // an opening bracket.
      {"Japanese", "日本語の「本」です。ちょっと待って", "日|本|語|の|「本」|で|す。|ちょっ|と|待っ|て"},
      {"Chinese", "你好，世界。再见、朋友", "你|好，|世|界。|再|见、|朋|友"},
      {"Korean", "안녕 세계", "안|녕| 세|계"},
      {"Thai by dictionary", "สวัสดีครับ ยินดีต้อนรับ", "สวัสดี|ครับ| ยินดี|ต้อนรับ"},
      // Clusters and joined letters stay whole; words end at spaces only.
      {"Devanagari", "नमस्ते दुनिया", "नमस्ते| दुनिया"},
      {"Arabic", "مرحبا بالعالم 2026", "مرحبا| بالعالم| 2026"},
      {"Latin and Japanese", "Penwickは日本語", "Penwick|は|日|本|語"},
      // Alphabetic words break only at white space, as they always have, and not before a
      // closing mark set off by a space.
      {"Latin", "  well-known https://a.example/b/c  and\tmore ", "well-known| https://a.example/b/c| and| more"},
      {"French", "Bonjour ! Ça va ? (oui )", "Bonjour !| Ça| va ?| (oui )"},
      {"empty", " \t ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(show(c.in), c.want) << c.script;
}

TEST(Breaks, PiecesKnowWhereTheyStandInTheText) {
  const std::string s = "ab  日本 cd";
  for (const Piece& p : Pieces(s)) {
    EXPECT_EQ(s.substr(p.at, p.end - p.at), p.text);
  }
  EXPECT_EQ(ClusterEnds("ที่นี่ e\u0301"), (std::vector<size_t>{9, 18, 19, 22}));
  EXPECT_TRUE(ClusterEnds("").empty());
}

using Wrapping = RendererSuite;

// Wrapped to a few characters' width, Japanese and Chinese fill their lines without spaces, and
// no line starts with closing punctuation or ends with an opening bracket.
TEST_F(Wrapping, SpacelessScriptsFillLinesAndKeepTheirPunctuation) {
  Face& f = *r_->body;
  const std::string texts[] = {
      "会議は来週の火曜日に変更になりました。「資料」は前日までに送ります、よろしくお願いします。",
      "我们下周二开会。请在前一天把资料发给我，谢谢！",
      "พรุ่งนี้เราจะประชุมกันที่ห้องสมุดตอนบ่ายสองโมงครับ",
  };
  for (const std::string& t : texts) {
    for (int chars : {3, 5, 8}) {
      const int width = chars * f.Width("会");
      std::vector<std::string> lines = wrap(f, t, width, 0);
      std::string joined;
      for (const std::string& l : lines) {
        EXPECT_LE(f.Width(l), width) << l;
        for (const char* close : {"。", "、", "，", "」", "！"}) EXPECT_FALSE(l.starts_with(close)) << l;
        EXPECT_FALSE(l.ends_with("「")) << l;
        joined += l;
      }
      EXPECT_EQ(joined, t);  // nothing lost, nothing added
      EXPECT_GT(lines.size(), 2u);
    }
  }
  // A cut line ends in "…" within the width even without a space to cut at.
  const int width = 6 * f.Width("会");
  std::vector<std::string> cutLines = wrap(f, texts[0], width, 2);
  ASSERT_EQ(cutLines.size(), 2u);
  EXPECT_TRUE(cutLines[1].ends_with("…"));
  EXPECT_LE(f.Width(cutLines[1]), width);
}

// A word too wide for any line is cut between clusters: no part begins with a mark torn from
// its letter.
TEST_F(Wrapping, AWordTooWideIsCutBetweenClusters) {
  Face& f = *r_->body;
  for (const std::string word : {"ที่ที่ที่ที่ที่ที่", "e\u0301e\u0301e\u0301e\u0301", "कि़कि़कि़कि़"}) {
    for (const std::string& part : wrapAll(f, word, 1)) {
      size_t i = 0;
      char32_t first = base::NextChar(part, i);
      EXPECT_FALSE(u_getIntPropertyValue(static_cast<UChar32>(first), UCHAR_GENERAL_CATEGORY_MASK) & U_GC_M_MASK)
          << part;
    }
  }
}

}  // namespace
}  // namespace ui
