// The pre-scan that keeps hostile HTML from taking the parser minutes or gigabytes: it must
// follow the tree builder's nesting, cut what would grow too deep or too large, and say so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailmsg/html.h"
#include "mailmsg/mailmsg.h"

namespace mailmsg {
namespace {

std::string times(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// distinctBolds opens n formatting elements that the builder cannot merge (their attributes
// differ), so it copies all of them into every later paragraph.
std::string distinctBolds(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "<b id=" + std::to_string(i) + ">";
  return out;
}

struct depthCase {
  const char* name;
  std::string html;
  bool cut;
};

TEST(ParseCut, FollowsTheTreeBuildersNesting) {
  std::vector<depthCase> cases = {
      {"nested divs", times("<div>", 600), true},
      {"end tags that close nothing", times("<div></span>", 600), true},
      {"an end tag does not close past a block", times("<span><div></span>", 600), true},
      {"after an empty comment", "<!-->" + times("<div>", 600), true},
      {"after a comment closed by --!>", "<!-- x --!>" + times("<div>", 600) + "-->", true},
      {"title inside svg holds markup", "<svg><title>" + times("<div>", 600) + "</title>", true},
      {"formatting elements that never close", "<p>" + distinctBolds(101), true},
      {"siblings", times("<div><span>x</span></div>", 5000), false},
      {"elements closed by their next sibling", times("<p>a<li>b<tr><td>c<br><img src=x>", 3000),
       false},
      // The end of a paragraph, cell, item or row closes the inline elements inside it.
      {"paragraphs of spans", times("<p><span>text</p>", 600), false},
      {"cells of spans", "<table>" + times("<tr><td><span>x</td><td><i>y</td></tr>", 600), false},
      {"items of spans", "<ul>" + times("<li><span>x</li>", 600), false},
      {"rows of spans", "<table>" + times("<tr><td><span>x</tr>", 600), false},
      {"identical formatting elements are kept three times",
       "<p>" + times("<b>", 300) + times("<p>x", 3000), false},
      {"tags inside a comment", "<!--" + times("<div>", 600) + "-->", false},
      {"tags inside a script", "<SCRIPT>" + times("<div>", 600) + "</script >", false},
      {"an unclosed title holds the rest as text", "<title>" + times("<div>", 600), false},
      {"an unclosed script holds the rest as text", "<script>" + times("<b>", 600), false},
      {"closing in capitals", times("<DIV><Table></TABLE></div>", 3000), false},
      {"deep but within bounds", times("<div>", 500) + times("</div>", 500), false},
      {"a quoted > inside a tag", times("<div title='a>b'></div>", 3000), false},
  };
  for (const depthCase& c : cases) {
    size_t n = parseCut(c.html);
    EXPECT_EQ(n < c.html.size(), c.cut) << c.name;
    EXPECT_LE(n, c.html.size()) << c.name;
  }
  EXPECT_EQ(parseCut(times("<div>", 600)), 512u * 5) << "cut before the 513th level";
}

TEST(ParseCut, BoundsWhatTheTreeTakes) {
  // Each paragraph re-opens 90 formatting elements: unbounded, this builds millions of nodes.
  const std::vector<std::string> hostile = {
      "<p>" + distinctBolds(90) + times("<p>x", 200000),
      times("<br>", 1000000),
      times("<p>x</p>", 500000),
  };
  for (const std::string& h : hostile) {
    htmlTree tree(h);
    EXPECT_TRUE(tree.Cut()) << h.substr(0, 40);
    EXPECT_LE(tree.PeakBytes(), htmlTree::kMaxTreeBytes * 3 / 2) << h.substr(0, 40);
  }
  htmlTree ordinary(times("<p>Hello there.</p>\n", 5000));
  EXPECT_FALSE(ordinary.Cut());
}

TEST(FromHTML, CutBodiesEndWithTheNotice) {
  for (const std::string& h : {"<p>first</p>" + times("<div>", 600) + "<p>lost</p>",
                               "<p>first</p><p>" + distinctBolds(101) + "lost"}) {
    auto blocks = FromHTML(h);
    ASSERT_EQ(blocks.size(), 2u) << h.substr(0, 40);
    EXPECT_EQ(blocks[0].Text, "first");
    EXPECT_EQ(blocks[1].Text, kTooLong);
  }
  // Paragraphs of spans all show, without a notice.
  auto spans = FromHTML(times("<p><span>text</p>", 600));
  EXPECT_EQ(spans.size(), 600u);
  EXPECT_EQ(spans.back().Text, "text");
}

}  // namespace
}  // namespace mailmsg
