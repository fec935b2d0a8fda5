// The nesting estimate that keeps hostile HTML from taking the parser minutes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailmsg/html.h"

namespace mailmsg {
namespace {

std::string times(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct depthCase {
  const char* name;
  std::string html;
  bool cut;
};

TEST(NestingCut, DeepBodiesAreCutWhateverHidesTheDepth) {
  std::vector<depthCase> cases = {
      {"nested divs", times("<div>", 600), true},
      {"end tags that close nothing", times("<div></span>", 600), true},
      {"after an empty comment", "<!-->" + times("<div>", 600), true},
      {"after a comment closed by --!>", "<!-- x --!>" + times("<div>", 600) + "-->", true},
      {"title inside svg holds markup", "<svg><title>" + times("<div>", 600) + "</title>", true},
      {"unclosed script is read as markup", "<script>" + times("<b>", 600), true},
      {"siblings", times("<div><span>x</span></div>", 5000), false},
      {"elements closed by their next sibling", times("<p>a<li>b<tr><td>c<br><img src=x>", 3000),
       false},
      {"tags inside a comment", "<!--" + times("<div>", 600) + "-->", false},
      {"tags inside a script", "<SCRIPT>" + times("<div>", 600) + "</script >", false},
      {"closing in capitals", times("<DIV><Table></TABLE></div>", 3000), false},
      {"deep but within bounds", times("<div>", 500) + times("</div>", 500), false},
  };
  for (const depthCase& c : cases) {
    size_t n = nestingCut(c.html);
    EXPECT_EQ(n < c.html.size(), c.cut) << c.name;
    EXPECT_LE(n, c.html.size()) << c.name;
  }
  EXPECT_EQ(nestingCut(times("<div>", 600)), 512u * 5) << "cut before the 513th level";
}

}  // namespace
}  // namespace mailmsg
