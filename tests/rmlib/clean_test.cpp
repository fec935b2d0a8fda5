#include <gtest/gtest.h>

#include "rmlib/rmlib.h"

namespace rmlib {
namespace {

TEST(Clean, Titles) {
  const std::string hundred(100, 'a');
  const struct {
    std::string title, want;
  } cases[] = {
      {"Quarterly report", "Quarterly report"},
      {"report.pdf", "report"},
      {"report.PDF", "report"},
      {"report.Pdf", "report.Pdf"},  // the ending test is case-sensitive
      {"a.PDF.pdf", "a"},            // ".pdf" first, then ".PDF"
      {"a.pdf.PDF", "a.pdf"},
      {"notes .pdf", "notes"},
      {".pdf", "Untitled"},
      {"  a/b\\c  ", "a b c"},
      {"line\none\ttab\x01x\x1f", "line one tab x"},
      {"many    spaces\u00a0and\u3000wide", "many spaces and wide"},
      {"     ", "Untitled"},
      {"", "Untitled"},
      {"//\\\\", "Untitled"},
      {hundred, std::string(90, 'a')},
      {std::string(89, 'a') + " b" + std::string(20, 'c'), std::string(89, 'a')},  // cut, trimmed
      // 95 two-byte letters: the cut counts code points, never splitting one.
      {[] { std::string s; for (int i = 0; i < 95; i++) s += "\u00e9"; return s; }(),
       [] { std::string s; for (int i = 0; i < 90; i++) s += "\u00e9"; return s; }()},
      {"bad \xff byte", "bad \ufffd byte"},  // names in the library stay valid UTF-8
      {"<Tom & Jerry>", "<Tom & Jerry>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Clean(c.title), c.want) << "title: " << c.title;
}

}  // namespace
}  // namespace rmlib
