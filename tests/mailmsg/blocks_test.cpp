// Article blocks from HTML and plain text.
#include "mailmsg/blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace article {
// Failures show the blocks themselves rather than their bytes.
void PrintTo(const Block& b, std::ostream* os) {
  *os << "{Heading=" << b.Heading << " Image=\"" << b.Image << "\" Text=\"" << b.Text << "\"}";
}
}  // namespace article

namespace mailmsg {

// Like the Block printer above, lets gtest show a failing Link by its text and target instead of
// its bytes.
void PrintTo(const Link& l, std::ostream* os) { *os << "{Text=\"" << l.Text << "\" URL=\"" << l.URL << "\"}"; }

namespace {

using article::Block;

// Shorthands for the three kinds of expected block: plain text, a heading, and a picture whose
// Text field carries the caption, defaulting to empty.
Block text(std::string t) { return Block{false, "", std::move(t)}; }
Block head(std::string t) { return Block{true, "", std::move(t)}; }
Block pic(std::string ref, std::string caption = "") {
  return Block{false, std::move(ref), std::move(caption)};
}

// One parameterised case; name becomes the test name through the lambda at the end of
// INSTANTIATE_TEST_SUITE_P, so it must be unique and made of letters, digits and underscores only.
struct htmlCase {
  const char* name;
  std::string html;
  std::vector<Block> want;
};

const std::string kTracker =
    "https://www.click.tracker.example.com/ls/click?upn=" + std::string(80, 'a') + "&x=1";

class FromHTMLTest : public testing::TestWithParam<htmlCase> {};

// FromHTML returns the whole block list, compared element by element through Block's operator==,
// so order, kind and caption all count.
TEST_P(FromHTMLTest, Blocks) {
  EXPECT_EQ(FromHTML(GetParam().html), GetParam().want);
}

// The cases cover block boundaries (p, br, li, hr, headings, table rows), hidden content
// (display:none in any case, head, script, style, noscript, svg, comments), invisible characters
// and picture filtering. In TinyPicturesByAttribute, pictures 1x1, under 100 wide or only 20 high
// are dropped while width 100 and 100% are kept; a repeated picture appears once, only http(s) and
// cid sources count, and a CID scheme is lower-cased while the rest of the reference keeps its
// case.
INSTANTIATE_TEST_SUITE_P(
    Cases, FromHTMLTest,
    testing::Values(
        htmlCase{"Paragraphs", "<p>One</p><p>Two\nlines</p><p>Three</p>",
                 {text("One"), text("Two lines"), text("Three")}},
        htmlCase{"LineBreaks", "<div>first<br>second<br/>third</div>",
                 {text("first"), text("second"), text("third")}},
        htmlCase{"ListsHeadingsRules", "<h1>Title</h1><ul><li>a</li><li>b</li></ul><hr>end<h4>Small</h4>",
                 {head("Title"), text("a"), text("b"), text("end"), text("Small")}},
        // Everything inside a heading is heading, however it is wrapped; what follows is not.
        htmlCase{"HeadingsWrapped",
                 "<h2> <span>Seed</span> exchange </h2>after<h3><div>In a div</div><br>two</h3>"
                 "<h1><img src='https://a.example/h.png' alt='Logo'>Named</h1><p>body</p>",
                 {head("Seed exchange"), text("after"), head("In a div"), head("two"),
                  pic("https://a.example/h.png", "Logo"), head("Named"), text("body")}},
        htmlCase{"InlineStaysTogether", "<p>one <b>bold</b> <a href='x'>link</a></p>",
                 {text("one bold link")}},
        htmlCase{"HiddenAndSkipped",
                 "<html><head><title>T</title><style>p{color:red}</style></head><body>"
                 "<div style=\"color: red; DISPLAY: none\">secret <p>inside</p></div>"
                 "<script>var a = '<p>x</p>';</script><noscript>enable</noscript>"
                 "<svg><text>drawn</text></svg><p>shown</p><!-- note --></body></html>",
                 {text("shown")}},
        htmlCase{"TableRows",
                 "<table><tr><td>Name</td><td>Value</td></tr><tr><th>a</th><td>1</td></tr>"
                 "</table>",
                 {text("Name Value"), text("a 1")}},
        htmlCase{"InvisibleCharacters",
                 "<p>one&nbsp;two zero&#8203;width soft&shy;hyphen bom&#xFEFF;less "
                 "j&#x200D;oin fig&#x2007;ure cgj&#x34F;x</p>",
                 {text("one two zerowidth softhyphen bomless join figure cgjx")}},
        htmlCase{"TinyPicturesByAttribute",
                 "<img src='https://a.example/1.gif' width='1' height='1'>"
                 "<img src='https://a.example/2.gif' width=' 90px '>"
                 "<img src='https://a.example/3.gif' width='600' height='20'>"
                 "<img src='https://a.example/4.gif' width='100%' alt='  Wide   view '>"
                 "<img src='https://a.example/5.gif' width='100'>",
                 {pic("https://a.example/4.gif", "Wide view"), pic("https://a.example/5.gif")}},
        htmlCase{"PicturesWhereTheyStood",
                 "<p>before <img src=' cid:logo@x ' alt='Logo'> after</p><p>end</p>",
                 {text("before"), pic("cid:logo@x", "Logo"), text("after"), text("end")}},
        htmlCase{"DuplicatePicture",
                 "<img src='http://a.example/p.jpg'><p>mid</p><img src='http://a.example/p.jpg'>",
                 {pic("http://a.example/p.jpg"), text("mid")}},
        htmlCase{"CidInCapitals", "<img src='CID:Part1.AbC@Mail'>", {pic("cid:Part1.AbC@Mail")}},
        htmlCase{"NotAWebOrPartReference",
                 "<img src='data:image/png;base64,AAAA'><img src='/local.png'><img>"
                 "<img src='javascript:x()'><p>text</p>",
                 {text("text")}},
        htmlCase{"LongAddressShortenedToHost", "<p>Track " + kTracker + " here</p>",
                 {text("Track [click.tracker.example.com] here")}},
        htmlCase{"ShortAddressKeptWithoutBrackets",
                 "<p>See &lt;https://example.com/a/b&gt; now</p>",
                 {text("See https://example.com/a/b now")}},
        htmlCase{"MarkerLookalikeText", "<p>0</p><p>\\0 0</p>", {text("0"), text("\\0 0")}},
        htmlCase{"Empty", "", {}}),
    [](const testing::TestParamInfo<htmlCase>& info) { return info.param.name; });

// Nine paragraph-and-picture pairs go in; all nine paragraphs come out but only the first eight
// pictures, so pictures beyond the eighth are left out.
TEST(FromHTML, KeepsEightPictures) {
  std::string html;
  std::vector<Block> want;
  for (int i = 0; i < 9; ++i) {
    const std::string n = std::to_string(i);
    std::string src = "https://pics.example/" + n + ".jpg";
    html += "<p>p" + n + "</p><img src='" + src + "'>";
    want.push_back(text("p" + n));
    if (i < 8) want.push_back(pic(src));
  }
  EXPECT_EQ(FromHTML(html), want);
}

// A hostile body nests far deeper than any mail; it must neither overflow the stack nor take
// minutes, and what comes before the deep part still shows.
TEST(FromHTML, DeepNesting) {
  std::string html = "<p>start</p><p><a href='https://x.example/a.pdf'>PDF</a></p>";
  // 200000 unclosed div-and-b pairs make 400000 open elements, far past the 400 that
  // ModerateNestingKept shows are still parsed whole.
  for (int i = 0; i < 200000; ++i) html += "<div><b>";
  html += "deep";
  std::vector<Block> blocks = FromHTML(html);
  // Only the front is checked: the text past the deep part is left open, but the earlier paragraph
  // and the PDF link before the nesting must survive.
  ASSERT_FALSE(blocks.empty());
  EXPECT_EQ(blocks.front(), text("start"));
  EXPECT_EQ(PDFLinks(html).size(), 1u);
}

// Nesting well beyond real mail, but within the cap, is parsed whole.
TEST(FromHTML, ModerateNestingKept) {
  // 200 pairs give 400 open elements; the '<' inside the script and the tags inside the comment
  // must neither open elements nor show as text, leaving only the final word.
  std::string html;
  for (int i = 0; i < 200; ++i) html += "<div><span>";
  html += "<script>if (a<b) x();</script><!-- <div><div> -->inner";
  EXPECT_EQ(FromHTML(html), std::vector<Block>{text("inner")});
}

struct tidyCase {
  std::string in, want;
};

TEST(Tidy, AddressesAndSpace) {
  std::string long48 = "https://example.com/" + std::string(28, 'x');  // 48 bytes
  std::string long49 = long48 + "y";
  std::vector<tidyCase> cases = {
      {"  a \t b\n\nc  ", "a b c"},
      {"<" + long48.substr(0, 46) + ">", long48.substr(0, 46)},  // 48 bytes with its brackets
      {"<" + long48 + ">", "[example.com]"},
      {long48, long48},
      {long49, "[example.com]"},
      {"x https://www.shop.example:8080/" + std::string(60, 'q') + " y", "x [shop.example] y"},
      {"https:///" + std::string(60, 'q'), "[link]"},
      {"HTTPS://CAPS.EXAMPLE/" + std::string(60, 'q'), "HTTPS://CAPS.EXAMPLE/" + std::string(60, 'q')},
      {"see\xC2\xA0there\xE3\x80\x80now", "see there now"},
      {"bad \xFF\xFE bytes", "bad \xFF\xFE bytes"},
      // Text already in single-spaced words is taken whole; the rest goes on from where it stops.
      {"one two three", "one two three"},
      {"one two  three four", "one two three four"},
      {"one two\tthree", "one two three"},
      {"one two ", "one two"},
      {" one", "one"},
      {"dash\xE2\x80\x94joined on", "dash\xE2\x80\x94joined on"},
      {"wide \xE2\x80\x83space", "wide space"},
      {"end\xC2\xA0", "end"},
      {"ctl\x01byte", "ctl\x01byte"},
  };
  // The cases carry no names, so the input is printed with each failure.
  for (const tidyCase& c : cases) EXPECT_EQ(tidy(c.in), c.want) << c.in;
}

struct paragraphsCase {
  const char* name;
  std::string text;
  std::vector<std::string> want;
};

TEST(Paragraphs, ProseFlowsAndShortLinesStay) {
  std::string line70 = "This line of hard-wrapped prose is about seventy characters long, yes";
  // Lines long enough not to count as short ones.
  const std::string ja = "昨日は朝早く永観堂の近くを歩きました。まだ人が少なくて池が静か",
                    zh = "上周寄给你的茶叶应该到了吧那是我老家杭州的龙井今年的新茶",
                    ko = "지난주 부산 여행은 정말 즐거웠어요 바다가 맑아서 사진이 아주";
  // Consecutive long lines join with a space into one paragraph; a run of short lines such as an
  // address or a sign-off keeps one entry per line, and a short line after a long one joins it.
  // Blank and whitespace-only lines separate paragraphs, CRLF acts like LF, each line is trimmed,
  // and input of only blank lines gives no paragraphs.
  std::vector<paragraphsCase> cases = {
      {"prose", line70 + "\n" + line70 + "\n" + line70 + "\n" + line70 + "\n" + line70,
       {line70 + " " + line70 + " " + line70 + " " + line70 + " " + line70}},
      {"address", "Ada Lovelace\n12 Analytical Row\nLondon\nUnited Kingdom",
       {"Ada Lovelace", "12 Analytical Row", "London", "United Kingdom"}},
      {"half short joins", line70 + "\nshort", {line70 + " short"}},
      {"two short", "Thanks,\n  Bob  ", {"Thanks,", "Bob"}},
      {"crlf and blank lines",
       "Hello,\r\n\r\n" + line70 + "\r\n" + line70 + "\r\n \t\r\n\r\nBye\r\n",
       {"Hello,", line70 + " " + line70, "Bye"}},
      {"empty", " \n\n \n", {}},
      // Chinese and Japanese have no spaces to restore where their lines were wrapped; Korean and
      // a line ending in Latin do.
      {"japanese", ja + "\n" + ja + "。\n" + ja, {ja + ja + "。" + ja}},
      {"chinese and latin", zh + "\n" + zh + "Penwick\n" + zh, {zh + zh + "Penwick " + zh}},
      {"korean", ko + "\n" + ko, {ko + " " + ko}},
  };
  for (const paragraphsCase& c : cases) EXPECT_EQ(Paragraphs(c.text), c.want) << c.name;
}

struct linksCase {
  const char* name;
  std::string html;
  std::vector<Link> want;
};

// A link counts when its label mentions PDF in any case or its target path ends in .pdf before any
// query or fragment, and only when the target, trimmed, is an absolute http(s) address. The label
// gathers text across inline tags and picture alt text, falls back to "PDF link" when empty, a
// repeated target keeps its first label, and labels over 60 characters are cut to 60 plus an
// ellipsis: 40 e, 20 x and two é make 62 characters in 64 bytes, so both é go.
TEST(PDFLinks, ByLabelAndByTarget) {
  std::string longLabel(70, 'w');
  std::vector<linksCase> cases = {
      {"label", "<a href=' https://x.example/get?id=1 '>Your <b>Pdf</b> invoice</a>",
       {{"Your Pdf invoice", "https://x.example/get?id=1"}}},
      {"target", "<a href='HTTP://X.example/Doc.PDF?dl=1#p2'></a>",
       {{"PDF link", "HTTP://X.example/Doc.PDF?dl=1#p2"}}},
      {"picture alt", "<a href='https://x.example/r.pdf'><img alt=' Report '> (2 MB)</a>",
       {{"Report (2 MB)", "https://x.example/r.pdf"}}},
      {"not a pdf", "<a href='https://x.example/page.html'>Read online</a>"
                    "<a href='https://x.example/a.pdf.html'>page</a>", {}},
      {"mailto and relative",
       "<a href='mailto:docs@x.example?subject=pdf'>Ask for the PDF</a>"
       "<a href='/files/a.pdf'>a.pdf</a><a>no target pdf</a>", {}},
      {"duplicate", "<a href='https://x.example/a.pdf'>one</a><a href='https://x.example/a.pdf'>two</a>",
       {{"one", "https://x.example/a.pdf"}}},
      {"long label", "<a href='https://x.example/a.pdf'>" + longLabel + "</a>",
       {{std::string(60, 'w') + "…", "https://x.example/a.pdf"}}},
      {"label counted in characters", "<a href='https://x.example/a.pdf'>" + std::string(40, 'e') +
       std::string(20, 'x') + "\xC3\xA9\xC3\xA9</a>",
       {{std::string(40, 'e') + std::string(20, 'x') + "…", "https://x.example/a.pdf"}}},
  };
  for (const linksCase& c : cases) EXPECT_EQ(PDFLinks(c.html), c.want) << c.name;
}

// Five PDF links go in and four come out, in document order, so links after the fourth are left
// out.
TEST(PDFLinks, FifthIgnored) {
  std::string html;
  std::vector<Link> want;
  for (int i = 1; i <= 5; ++i) {
    std::string url = "https://x.example/" + std::to_string(i) + ".pdf";
    html += "<p><a href='" + url + "'>doc " + std::to_string(i) + "</a></p>";
    if (i <= 4) want.push_back({"doc " + std::to_string(i), url});
  }
  EXPECT_EQ(PDFLinks(html), want);
}

}  // namespace
}  // namespace mailmsg
