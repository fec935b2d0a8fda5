// A downloaded PDF's own title, read from the information dictionary its last trailer names.
#include <gtest/gtest.h>

#include "pdfout/title.h"

namespace pdfout {
namespace {

TEST(Title, FromTheInformationDictionary) {
  struct Case {
    std::string pdf, want;
  };
  const Case cases[] = {
      {"%PDF-1.4\n3 0 obj\n<< /Title (Annual report) >>\nendobj\ntrailer << /Info 3 0 R >>", "Annual report"},
      // Escapes and nested parentheses of a literal string; octal bytes in the PDF's own encoding.
      {"3 0 obj << /Title (A \\(draft\\) \\050b\\051 caf\\351) >> endobj trailer << /Info 3 0 R >>",
       "A (draft) (b) caf\xC3\xA9"},
      // UTF-16 with its mark, as a hexadecimal string: "Ωx" and a character beyond the BMP.
      {"3 0 obj << /Title <FEFF03A90078D83DDE00> >> endobj trailer << /Info 3 0 R >>",
       "\xCE\xA9x\xF0\x9F\x98\x80"},
      // An update appended later names another dictionary; "13 0 obj" is not "3 0 obj".
      {"3 0 obj << /Title (Old) >> endobj trailer << /Info 3 0 R >>\n"
       "13 0 obj << /Title (Wrong) >> endobj 4 0 obj << /Title (  New  ) >> endobj trailer << /Info 4 0 R >>",
       "New"},
      {"13 0 obj << /Title (Wrong) >> endobj trailer << /Info 3 0 R >>", ""},
      // No dictionary, one without a title, a title held elsewhere, a trailer cut short.
      {"%PDF-1.7\n1 0 obj << /Type /Catalog >> endobj", ""},
      {"3 0 obj << /Author (Ann) >> endobj trailer << /Info 3 0 R >>", ""},
      {"3 0 obj << /Title 9 0 R >> endobj trailer << /Info 3 0 R >>", ""},
      {"trailer << /Info", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Title(c.pdf), c.want) << c.pdf;
}

TEST(Title, BoundedOnHostileFiles) {
  std::string pdf = "3 0 obj << /Title (" + std::string(100000, '(') + " >> endobj trailer << /Info 3 0 R >>";
  EXPECT_LE(Title(pdf).size(), 400u);
  EXPECT_EQ(Title("trailer << /Info 99999999999999999999999 0 R >>"), "");
}

}  // namespace
}  // namespace pdfout
