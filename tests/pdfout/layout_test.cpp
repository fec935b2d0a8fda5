// The file's bytes, read back from the bytes themselves: objects, offsets, table and trailer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdfout/pdfout.h"

namespace pdfout {
namespace {

base::Image picture(int w, int h) { return base::Image::Filled(w, h, {200, 40, 40, 255}); }

std::string mustWrite(const std::vector<base::Image>& pages) {
  int calls = 0;
  std::string got;
  auto st = Write(
      [&](std::string_view b) {
        calls++;
        got.assign(b);
        return base::Ok();
      },
      pages);
  EXPECT_TRUE(st) << st.error().text;
  EXPECT_EQ(calls, 1);  // the destination gets the whole file in one call
  return got;
}

// The text between "N 0 obj\n" at off and the "endobj\n" that closes it.
std::string objectAt(const std::string& pdf, size_t off, int n) {
  const std::string head = std::to_string(n) + " 0 obj\n";
  EXPECT_EQ(pdf.compare(off, head.size(), head), 0) << "object " << n << " at " << off;
  size_t end = pdf.find("endobj\n", off);
  return pdf.substr(off + head.size(), end - off - head.size());
}

struct streamObject {
  std::string dict;
  std::string data;
};

// Splits an object's body into its dictionary line and its stream, checking the stream framing
// and that /Length states the stream's byte count.
streamObject splitStream(const std::string& body) {
  size_t nl = body.find('\n');
  streamObject s{body.substr(0, nl), ""};
  EXPECT_EQ(body.compare(nl + 1, 7, "stream\n"), 0);
  const std::string tail = "\nendstream\n";
  EXPECT_GE(body.size(), nl + 8 + tail.size());
  EXPECT_EQ(body.compare(body.size() - tail.size(), tail.size(), tail), 0);
  s.data = body.substr(nl + 8, body.size() - nl - 8 - tail.size());
  size_t len = s.dict.find("/Length ");
  EXPECT_NE(len, std::string::npos);
  EXPECT_EQ(std::stoul(s.dict.substr(len + 8)), s.data.size());
  return s;
}

struct parsedFile {
  std::vector<size_t> offsets;  // by object number - 1
  size_t xref = 0;
};

// Reads the table and trailer from the end of the file.
parsedFile readTable(const std::string& pdf, int objects) {
  parsedFile p;
  const std::string size = std::to_string(objects + 1);
  const std::string trailerHead = "trailer\n<< /Size " + size + " /Root 1 0 R >>\nstartxref\n";
  size_t t = pdf.rfind(trailerHead);
  EXPECT_NE(t, std::string::npos);
  p.xref = std::stoul(pdf.substr(t + trailerHead.size()));
  EXPECT_EQ(pdf.substr(t + trailerHead.size()), std::to_string(p.xref) + "\n%%EOF\n");

  const std::string tableHead = "xref\n0 " + size + "\n0000000000 65535 f \n";
  EXPECT_EQ(pdf.compare(p.xref, tableHead.size(), tableHead), 0);
  size_t e = p.xref + tableHead.size();
  EXPECT_EQ(e + 20 * objects, t) << "one 20-byte entry per object, then the trailer";
  for (int i = 0; i < objects; i++, e += 20) {
    std::string entry = pdf.substr(e, 20);
    EXPECT_EQ(entry.substr(10), " 00000 n \n");
    p.offsets.push_back(std::stoul(entry.substr(0, 10)));
  }
  return p;
}

TEST(Layout, OnePageAndTwoPages) {
  for (int n : {1, 2}) {
    SCOPED_TRACE(n);
    std::vector<base::Image> pages;
    for (int k = 0; k < n; k++) pages.push_back(picture(60 + k, 90 + k));
    const std::string pdf = mustWrite(pages);

    ASSERT_EQ(pdf.substr(0, 15), std::string("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"));
    const int objects = 2 + 3 * n;
    parsedFile p = readTable(pdf, objects);
    ASSERT_EQ(p.offsets.size(), static_cast<size_t>(objects));
    EXPECT_EQ(p.offsets[0], 15u);

    EXPECT_EQ(objectAt(pdf, p.offsets[0], 1), "<< /Type /Catalog /Pages 2 0 R >>\n");
    const std::string kids = n == 1 ? "[ 3 0 R ]" : "[ 3 0 R 6 0 R ]";
    EXPECT_EQ(objectAt(pdf, p.offsets[1], 2),
              "<< /Type /Pages /Count " + std::to_string(n) + " /Kids " + kids + " >>\n");
    for (int k = 0; k < n; k++) {
      const int page = 3 * k + 3;
      EXPECT_EQ(objectAt(pdf, p.offsets[page - 1], page),
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 507 676] /Contents " +
                    std::to_string(page + 1) + " 0 R /Resources << /XObject << /Im0 " +
                    std::to_string(page + 2) + " 0 R >> >> >>\n");
      auto content = splitStream(objectAt(pdf, p.offsets[page], page + 1));
      EXPECT_EQ(content.dict, "<< /Length 30 >>");
      EXPECT_EQ(content.data, "q 507 0 0 676 0 0 cm /Im0 Do Q");
      auto image = splitStream(objectAt(pdf, p.offsets[page + 1], page + 2));
      EXPECT_EQ(image.dict, "<< /Type /XObject /Subtype /Image /Width " + std::to_string(60 + k) +
                                " /Height " + std::to_string(90 + k) +
                                " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode"
                                " /Length " +
                                std::to_string(image.data.size()) + " >>");
      EXPECT_EQ(image.data.substr(0, 2), "\xFF\xD8");  // a JPEG start-of-image marker
      EXPECT_EQ(image.data.substr(image.data.size() - 2), "\xFF\xD9");
    }
    // Objects follow one another in number order with nothing between them, then the table.
    for (int i = 0; i < objects; i++) {
      size_t next = i + 1 < objects ? p.offsets[i + 1] : p.xref;
      EXPECT_EQ(pdf.compare(next - 7, 7, "endobj\n"), 0) << "object " << i + 1;
    }
  }
}

TEST(Layout, NothingReachesTheDestinationOnFailure) {
  base::Image bad = picture(8, 8);
  bad.stride = 8;  // narrower than a row of RGBA pixels
  const struct {
    const char* name;
    std::vector<base::Image> pages;
    std::string error;  // empty: any error
  } cases[] = {
      {"no pages", {}, "nothing to export"},
      {"an empty picture after a good one", {picture(4, 4), base::Image::New(0, 0)}, ""},
      {"a picture too large for JPEG", {base::Image::New(70000, 1)}, ""},
      {"a stride that does not fit", {bad}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool called = false;
    auto st = Write(
        [&](std::string_view) {
          called = true;
          return base::Ok();
        },
        c.pages);
    ASSERT_FALSE(st);
    EXPECT_FALSE(called);
    if (!c.error.empty()) {
      EXPECT_EQ(st.error().text, c.error);
    }
    EXPECT_FALSE(st.error().text.empty());
  }
}

TEST(Layout, DestinationErrorIsReturnedUnchanged) {
  std::vector<base::Image> pages{picture(4, 4)};
  auto st = Write([](std::string_view) { return base::Fail("disk full", base::ErrorKind::Refused); },
                  pages);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text, "disk full");
  EXPECT_TRUE(st.error().Is(base::ErrorKind::Refused));

  auto bytes = Bytes(pages);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, mustWrite(pages));
}

}  // namespace
}  // namespace pdfout

namespace pdfout {
namespace {

// Pages made on demand give the same file as the same pictures handed over at once, and each is
// asked for once, in order, so the caller can draw one page at a time.
TEST(Layout, PagesDrawnOnDemand) {
  std::vector<base::Image> pages{picture(40, 30), base::Image::Filled(20, 50, {0, 90, 200, 255}),
                                 picture(8, 8)};
  std::vector<int> asked;
  base::Image current;
  auto streamed = Bytes(3, [&](int k) -> const base::Image& {
    asked.push_back(k);
    current = pages[k];
    return current;
  });
  ASSERT_TRUE(streamed) << streamed.error().text;
  EXPECT_EQ(*streamed, mustWrite(pages));
  EXPECT_EQ(asked, (std::vector<int>{0, 1, 2}));

  auto none = Bytes(0, [&](int) -> const base::Image& { return current; });
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text, "nothing to export");
}

}  // namespace
}  // namespace pdfout
