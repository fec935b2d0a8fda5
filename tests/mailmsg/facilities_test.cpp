// The mail facilities on their hard cases: header reading, media types, multipart splitting,
// encoded words, addresses, dates, transfer encodings, charsets and picture headers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "absl/time/time.h"
#include "mailmsg/address.h"
#include "mailmsg/base64.h"
#include "mailmsg/charset.h"
#include "mailmsg/charset_labels.h"
#include "mailmsg/date.h"
#include "mailmsg/encword.h"
#include "mailmsg/mailmsg.h"
#include "mailmsg/mediatype.h"
#include "mailmsg/message.h"
#include "mailmsg/multipart.h"
#include "mailmsg/picture.h"
#include "mailmsg/qp.h"
#include "mailmsg/utf8.h"
#include "mime_fixture.h"

namespace mailmsg {
namespace {

using ::testing::ElementsAre;

// The leading mbox From line is skipped; folded lines (LF or CRLF, space or tab continuation)
// unfold to single spaces with trailing space trimmed. Field names match in any case and may have
// space before the colon, Get gives the first of repeated fields and Values all of them in order,
// and an empty field still counts as present.
TEST(ReadMessage, HeaderShapes) {
  auto m = ReadMessage(
      "From sender@example.com Mon Dec 14 08:00:00 2026\n"
      "Subject: first\n line\r\n\tand third  \nX-Empty:\nsubject : second\n\nbody\r\nmore");
  ASSERT_TRUE(m.has_value()) << m.error().text;
  EXPECT_EQ(m->header.Get("SUBJECT"), "first line and third");
  EXPECT_THAT(m->header.Values("subject"), ElementsAre("first line and third", "second"));
  EXPECT_TRUE(m->header.Has("x-empty"));
  EXPECT_EQ(m->body, "body\r\nmore");

  auto fromField = ReadMessage("From : someone@example.com\r\n\r\n");
  ASSERT_TRUE(fromField.has_value());
  EXPECT_EQ(fromField->header.Get("From"), "someone@example.com");

  // A mailer that forgot the blank line: the first line that is no field starts the body.
  auto noBlank = ReadMessage("Subject: x\r\nno blank line here\r\nTo: y\r\n");
  ASSERT_TRUE(noBlank.has_value());
  EXPECT_EQ(noBlank->header.Get("Subject"), "x");
  EXPECT_FALSE(noBlank->header.Has("To"));
  EXPECT_EQ(noBlank->body, "no blank line here\r\nTo: y\r\n");

  // A text whose first line is no field has no header: all of it is body.
  for (const char* text : {"no colon here\r\n\r\n", "Bad Name: x\r\nSubject: y\r\n\r\nz",
                           ": x\r\n\r\n", "\r\nSubject: y\r\n"}) {
    auto m = ReadMessage(text);
    ASSERT_TRUE(m.has_value()) << text;
    EXPECT_TRUE(m->header.Empty()) << text;
    // The expected body is the whole text, except that a leading CRLF (an empty header ended at
    // once) is dropped: for the last input the body starts at "Subject".
    EXPECT_EQ(m->body, std::string_view(text).substr(text[0] == '\r' ? 2 : 0)) << text;
  }
  // Empty input is an error, not an empty message.
  EXPECT_FALSE(ReadMessage("").has_value());
}

TEST(ParseMediaType, Values) {
  struct Case {
    std::string in;
    bool ok;
    std::string type;
    std::vector<std::pair<std::string, std::string>> params;
  } cases[] = {
      {"Text/HTML; Charset=\"UTF-8\"", true, "text/html", {{"charset", "UTF-8"}}},
      {"multipart/mixed; boundary=----=_Part_1_2.3",
       true,
       "multipart/mixed",
       {{"boundary", "----=_Part_1_2.3"}}},
      {"text/plain;charset=us-ascii;;format=flowed;",
       true,
       "text/plain",
       {{"charset", "us-ascii"}, {"format", "flowed"}}},
      {"attachment; filename=\"a \\\"q\\\".pdf\"",
       true,
       "attachment",
       {{"filename", "a \"q\".pdf"}}},
      {"attachment; filename=my report.pdf", true, "attachment", {{"filename", "my report.pdf"}}},
      {"attachment; filename*=UTF-8''na%C3%AFve%20file.txt",
       true,
       "attachment",
       {{"filename", "naïve file.txt"}}},
      {"attachment; filename*0*=iso-8859-1'fr'r%E9sum; filename*1=\"e final.doc\"",
       true,
       "attachment",
       {{"filename", "résume final.doc"}}},
      {"application/x-stuff; title*0=\"Part \"; title*2=\"lost\"; title*1=\"one\"",
       true,
       "application/x-stuff",
       {{"title", "Part onelost"}}},
      {"image/png; name=\"plain.png\"; name*=utf-8''wins.png",
       true,
       "image/png",
       {{"name", "wins.png"}}},
      {"text/plain; charset=a; charset=b; junk; =x", true, "text/plain", {{"charset", "a"}}},
      {"text/plain garbage; charset=x", true, "text/plain", {{"charset", "x"}}},
      {"", false, "", {}},
      {"/plain", false, "", {}},
      {"text/", false, "", {}},
  };
  // Type and subtype come back in lower case, as do parameter names, while values keep theirs;
  // empty parameters and a nameless =x are skipped, the first of duplicate names wins, junk after
  // the subtype is ignored, and an unquoted value may hold spaces. RFC 2231 forms work: percent
  // escapes decoded in the charset named before the first quote, continuations joined by index
  // rather than by order of appearance, and an extended name* replacing the plain name.
  for (const auto& c : cases) {
    auto mt = ParseMediaType(c.in);
    ASSERT_EQ(mt.has_value(), c.ok) << c.in;
    if (!mt) continue;
    EXPECT_EQ(mt->type, c.type) << c.in;
    EXPECT_EQ(mt->params, c.params) << c.in;
  }
}

TEST(Multipart, Splitting) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> parts;
    bool error;
  } cases[] = {
      {"preamble, epilogue and CRLF",
       "preamble\r\n--b\r\nX: 1\r\n\r\none\r\n--b\r\n\r\ntwo\r\n\r\n--b--\r\nepilogue",
       {"one", "two\r\n"},
       false},
      {"LF only, padding after the boundary", "--b  \n\nthree\n--b--\t\n", {"three"}, false},
      {"a longer boundary is not ours",
       "--b\r\n\r\nx\r\n--bb\r\ny\r\n--b--",
       {"x\r\n--bb\r\ny"},
       false},
      {"boundary text inside a line", "--b\r\n\r\nsee --b here\r\n--b--", {"see --b here"}, false},
      {"empty part", "--b\r\n--b\r\n\r\nz\r\n--b--", {"", "z"}, false},
      {"part without a header",
       "--b\r\nplain words\r\n--b\r\n\r\nnext\r\n--b--",
       {"plain words", "next"},
       false},
      {"missing final boundary", "--b\r\n\r\nrest of it\r\n", {"rest of it\r\n"}, false},
      {"no boundary at all", "just text", {}, true},
      {"closing line first", "--b--\r\n", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Multipart mp(c.body, "b");
    std::vector<std::string> got;
    bool error = false;
    // Next yields no value on failure, an empty inner value at the end and otherwise the next
    // part; the loop tells the three apart. The CRLF before each boundary belongs to the boundary,
    // so "two\r\n\r\n--b--" leaves "two\r\n". A boundary line must match exactly apart from
    // trailing space, a missing closing line ends the last part at the end of the body, and a body
    // with no opening boundary is an error, though one that starts with the closing line simply
    // has no parts.
    for (;;) {
      auto p = mp.Next();
      if (!p) {
        error = true;
        break;
      }
      if (!*p) break;
      got.emplace_back((*p)->body);
    }
    EXPECT_EQ(got, c.parts);
    EXPECT_EQ(error, c.error);
  }
}

TEST(DecodeWords, EncodedWords) {
  struct Case {
    std::string in;
    std::optional<std::string> want;
  } cases[] = {
      {"=?UTF-8?B?w6nDqQ==?=", "éé"},
      {"=?iso-8859-1?Q?a_b=E9?=", "a bé"},
      {"=?utf-8?q?one?= \r\n =?utf-8?q?_two?=", "one two"},  // the gap between words goes
      {"x =?utf-8?q?y?= z", "x y z"},
      {"=?utf-8*en?Q?lang?=", "lang"},
      {"=?ISO-2022-JP?B?GyRCJEskWyRzGyhC?=", "にほん"},
      // A character split between two words joins again; words of a stateful charset are each
      // complete, and joining their bytes would break the text where they meet.
      {"=?utf-8?B?ww==?= =?utf-8?B?qcOp?=", "éé"},
      {"=?iso-2022-jp?b?S3lvdG8gaW4gYXV0dW1uIC8gGyRCNX5FVCROOUhNVSEiOiMkLDgrOiIbKEI=?=\r\n "
       "=?iso-2022-jp?b?GyRCJEckORsoQg==?=",
       "Kyoto in autumn / 京都の紅葉、今が見頃です"},
      {"=?utf-8?X?bad?= and =?utf-8?Q?good?=", "=?utf-8?X?bad?= and good"},
      {"=?utf-8?B?!!?=", "=?utf-8?B?!!?="},
      {"no words = here ?=", "no words = here ?="},
      {"=?unknown-cs?Q?x?=", std::nullopt},
  };
  // Space between two adjacent encoded words goes, but space next to plain text stays; a language
  // suffix after '*' is ignored, an unknown encoding letter or bad Base64 leaves that word as
  // written, and an unknown charset fails the whole decode.
  for (const auto& c : cases) {
    auto got = DecodeWords(c.in);
    if (!c.want) {
      EXPECT_FALSE(got.has_value()) << c.in;
      continue;
    }
    ASSERT_TRUE(got.has_value()) << c.in;
    EXPECT_EQ(*got, *c.want) << c.in;
  }
}

TEST(ParseAddress, Forms) {
  struct Case {
    std::string in;
    bool ok;
    std::string name, addr;
  } cases[] = {
      {"ann@example.org", true, "", "ann@example.org"},
      {"Ann Lee <ann@example.org>", true, "Ann Lee", "ann@example.org"},
      {"\"Lee, Ann\" <ann@example.org>", true, "Lee, Ann", "ann@example.org"},
      {"ann@example.org (Ann Lee)", true, "Ann Lee", "ann@example.org"},
      {"(comment) Ann (x) <ann(y)@example.org>", true, "Ann", "ann@example.org"},
      {"John Q. Public <john@example.org>", true, "John Q. Public", "john@example.org"},
      {"=?utf-8?Q?Bj=C3=B6rn?= =?utf-8?Q?_S?= <b@example.se>", true, "Björn S", "b@example.se"},
      {"\"=?utf-8?B?w4lsb2lzZQ==?=\" <e@example.fr>", true, "Éloise", "e@example.fr"},
      {"<@relay.example:ann@example.org>", true, "", "ann@example.org"},
      {"ann . lee @ example . org", true, "", "ann.lee@example.org"},
      {"\"ann lee\"@example.org", true, "", "ann lee@example.org"},
      {"user@[192.0.2.1]", true, "", "user@[192.0.2.1]"},
      {"ann@example.org <ann@example.org>", true, "ann@example.org", "ann@example.org"},
      {"Team: ann@example.org;", true, "", "ann@example.org"},
      {"Team: a@example.org, b@example.org;", false, "", ""},
      {"undisclosed-recipients:;", false, "", ""},
      {"Ann Lee", false, "", ""},
      {"<ann@example.org", false, "", ""},
      {"ann@", false, "", ""},
      {"", false, "", ""},
  };
  // The display name comes from the phrase, from a quoted string that may hold encoded words, or
  // from a trailing comment; other comments are dropped, a source route is removed and spaces
  // around dots and @ are squeezed out. A group holding one address is accepted, one holding none
  // or two is not; a bare name, an unclosed angle bracket or a missing domain is an error.
  for (const auto& c : cases) {
    auto a = ParseAddress(c.in);
    ASSERT_EQ(a.has_value(), c.ok) << c.in;
    if (!a) continue;
    EXPECT_EQ(a->Name, c.name) << c.in;
    EXPECT_EQ(a->Addr, c.addr) << c.in;
  }
  // ParseAddressList skips the empty entry and flattens the group into its members, keeping every
  // address in order.
  auto list = ParseAddressList("a@x.org, , Bee <b@x.org>, Group: c@x.org, d@x.org;, e@x.org");
  ASSERT_TRUE(list.has_value());
  std::vector<std::string> addrs;
  for (const auto& a : *list) addrs.push_back(a.Addr);
  EXPECT_THAT(addrs, ElementsAre("a@x.org", "b@x.org", "c@x.org", "d@x.org", "e@x.org"));
}

TEST(ParseDate, Forms) {
  struct Case {
    std::string in;
    const char* want;  // nullptr: an error
  } cases[] = {
      {"Tue, 1 Jul 2003 10:52:37 +0200", "2003-07-01T08:52:37Z"},
      {"1 Jul 2003 10:52 -0130", "2003-07-01T12:22:00Z"},
      {"Wed,  02 Oct 2002 08:00:00 EST", "2002-10-02T13:00:00Z"},
      {"Fri, 21 Nov 97 09:55:06 GMT", "1997-11-21T09:55:06Z"},
      {"Fri, 21 Nov 04 09:55:06 PDT", "2004-11-21T16:55:06Z"},
      {"21 Nov 104 09:55:06 +0000", "2004-11-21T09:55:06Z"},
      {"Mon, 7 Dec 2026 14:00:00 +0100 (CET)", "2026-12-07T13:00:00Z"},
      {"Mon, 7 Dec 2026 14:00:00 CET", "2026-12-07T14:00:00Z"},  // unknown zone: -0000
      {"Mon, 7 Dec 2026 14:00:00 J", "2026-12-07T14:00:00Z"},    // military zone: -0000
      {"31 Dec 2026 23:59:60 +0000", "2026-12-31T23:59:59Z"},
      {"Sunday, 6 December 2026 18:30:00 +0100", "2026-12-06T17:30:00Z"},
      {"30 Feb 2026 10:00:00 +0000", nullptr},
      {"1 Foo 2026 10:00:00 +0000", nullptr},
      {"1 Jan 2026 25:00:00 +0000", nullptr},
      {"1 Jan 2026 10:00:00 +0099", nullptr},
      {"2026-01-01T10:00:00Z", nullptr},
      {"", nullptr},
  };
  // The zone offset is applied to reach UTC: 10:52 at -0130 is 12:22Z. Year 97 becomes 1997, 04
  // becomes 2004 and 104 becomes 2004; EST and PDT are known, an unknown or military zone counts
  // as UTC, a trailing comment is ignored, second 60 becomes 59, and weekday and month may be
  // spelled out. Impossible days, unknown months, hour 25, minute offsets of 99 and ISO 8601 text
  // are errors.
  for (const auto& c : cases) {
    auto t = ParseDate(c.in);
    if (!c.want) {
      EXPECT_FALSE(t.has_value()) << c.in;
      continue;
    }
    ASSERT_TRUE(t.has_value()) << c.in << ": " << t.error().text;
    EXPECT_EQ(absl::FormatTime("%Y-%m-%dT%H:%M:%SZ", *t, absl::UTCTimeZone()), c.want) << c.in;
  }
}

TEST(QuotedPrintable, Lenient) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"a=3Db=3db", "a=b=b"},
      {"soft=\r\nbreak", "softbreak"},
      {"soft=  \r\nbreak, spaces after the equals", "softbreak, spaces after the equals"},
      {"trailing   \r\nspace\t\n", "trailing\r\nspace\n"},
      {"bad =ZZ escape and = alone", "bad =ZZ escape and = alone"},
      {"end=", "end"},
      {"end=4", "end=4"},
  };
  // Decoding is lenient: a bad or cut-off escape stays as written, an equals sign followed only by
  // spaces before the line break is still a soft break, a final equals sign is dropped, and
  // trailing white space on a line is removed while the line break itself, CRLF or LF, is kept.
  for (const auto& c : cases) {
    std::string out;
    DecodeQuotedPrintable(c.in, out);
    EXPECT_EQ(out, c.want) << c.in;
  }
  // The third argument caps the output in bytes: with 4, "abc=41def" stops at "abcA", the
  // three-byte escape counting as the one byte it decodes to.
  std::string cut;
  DecodeQuotedPrintable("abc=41def", cut, 4);
  EXPECT_EQ(cut, "abcA");
}

TEST(Base64, PiecesPaddingAndFaults) {
  struct Case {
    std::vector<std::string> pieces;
    std::string want;
    bool failed;
  } cases[] = {
      {{"aGVsbG8="}, "hello", false},
      {{"aG", "Vs", "bG8", "="}, "hello", false},
      {{"aGVsbG8"}, "hello", false},  // unpadded end still counts
      {{"aGVsbG8=", "aGk="}, "hello", true},
      {{"aGVs*G8="}, "hel", true},
      {{"a=Vs"}, "", true},
  };
  // Input may arrive in pieces split anywhere, even inside a group of four, and a missing final
  // padding is accepted. Data after padding, an invalid character or padding too early sets
  // failed(), and what was decoded before the fault stays in out.
  for (const auto& c : cases) {
    Base64Decoder d;
    std::string out;
    for (const auto& p : c.pieces) d.Feed(p, out);
    d.Finish(out);
    EXPECT_EQ(out, c.want) << c.pieces[0];
    EXPECT_EQ(d.failed(), c.failed) << c.pieces[0];
  }
}

TEST(Charset, LabelsBrowsersKnow) {
  struct Case {
    const char* label;
    std::string bytes, want;
  } cases[] = {
      {" LATIN1 ", "caf\xe9 \x80", "café €"},  // Latin-1 labels read as Windows-1252
      {"us-ascii", "\x93q\x94", "“q”"},
      {"iso-8859-2", "\xb1", "ą"},
      {"ISO_8859-15", "\xa4", "€"},
      {"iso-8859-16", "\xaa\xba", "Șș"},
      {"koi8-u", "\xa4", "є"},
      {"cp866", "\x8f", "П"},
      {"x-mac-cyrillic", "\x80", "А"},
      {"macintosh", "\x8e", "é"},
      {"windows-874", "\xa1", "ก"},
      {"gb2312", "\xc4\xe3\xba\xc3", "你好"},
      {"x-sjis", "\x83\x65\x83\x58\x83\x67", "テスト"},
      {"ks_c_5601-1987", "\xc7\xd1", "한"},
      {"euc-jp", "\xc6\xfc\xcb\xdc", "日本"},
      {"csbig5", "\xa4\xa4", "中"},
      {"iso-2022-jp", "\x1b$BF|K\\\x1b(B", "日本"},  // JIS X 0208, read through EUC-JP's table
      {"gb18030", "\x81\x30\x81\x30", "\u0080"},     // a four-byte sequence
      {"utf-16", std::string("h\0i\0", 4), "hi"},
      {"unicodefffe", std::string("\0h\0i", 4), "hi"},
      {"iso-2022-kr", "anything", "\xEF\xBF\xBD"},
      {"x-user-defined", "a\x80", "a\xEF\x9E\x80"},
      {"utf8", "ok\xff", "ok"},
  };
  // Labels are trimmed and matched in any case and map as browsers map them: Latin-1 and ASCII
  // labels decode as Windows-1252, UTF-16 without a byte order mark reads as little-endian and
  // unicodefffe as big-endian, ISO-2022-KR yields a single replacement character for the input
  // shown, x-user-defined maps high bytes to other characters, and invalid UTF-8 is dropped rather
  // than replaced.
  for (const auto& c : cases) {
    auto got = DecodeCharset(c.label, c.bytes);
    ASSERT_TRUE(got.has_value()) << c.label;
    EXPECT_EQ(*got, c.want) << c.label;
  }
  EXPECT_FALSE(DecodeCharset("x-klingon", "abc").has_value());
  EXPECT_FALSE(DecodeCharset("utf-7", "abc").has_value());  // browsers refuse it, so do we
  // The third argument bounds the output: each letter here takes two bytes, so a limit of 5 keeps
  // two letters (4 bytes) and splits none.
  EXPECT_EQ(*DecodeCharset("koi8-r", "\xf0\xf0\xf0", 5), "ПП");
}

TEST(Charset, EveryLabelOpensItsConverter) {
  for (const auto& e : labelTable()) {
    auto got = DecodeCharset(e.key, "abc");
    ASSERT_TRUE(got.has_value()) << e.key;
    // Every label in the table must open a converter; the replacement and UTF-16 encodings do not
    // turn "abc" back into "abc", so only the others are checked for an ASCII round trip.
    if (e.value != "replacement" && !e.value.starts_with("UTF-16")) {
      EXPECT_EQ(*got, "abc") << e.key;
    }
  }
}

// The static build carries only the ICU data items listed in icu_items.txt: every converter of
// the table that reads its mapping from a data table needs its item there.
TEST(Charset, EveryConverterTableIsInTheShippedData) {
  std::ifstream list(std::string(PENWICK_SOURCE_DIR) + "/src/mailmsg/icu_items.txt");
  ASSERT_TRUE(list);
  std::set<std::string> items;
  // Blank lines and lines starting with '#' in the item list are skipped; each other line is taken
  // as one item name.
  for (std::string line; std::getline(list, line);) {
    if (!line.empty() && line[0] != '#') items.insert(line);
  }
  for (const auto& e : labelTable()) {
    std::string_view name = converterOf(e.value);
    if (name.empty()) continue;
    UErrorCode err = U_ZERO_ERROR;
    UConverter* c = ucnv_open(std::string(name).c_str(), &err);
    ASSERT_TRUE(U_SUCCESS(err)) << name;
    std::string canonical = ucnv_getName(c, &err);
    UConverterType type = ucnv_getType(c);
    ucnv_close(c);
    // The item is looked up by ICU's canonical name plus .cnv rather than by the label; only
    // table-driven converter types (SBCS, DBCS, MBCS) need such an item, algorithmic ones do not.
    if (type == UCNV_SBCS || type == UCNV_DBCS || type == UCNV_MBCS) {
      EXPECT_TRUE(items.contains(canonical + ".cnv")) << e.key << " needs " << canonical << ".cnv";
    }
  }
}

TEST(UTF8, Repair) {
  // validUTF8 rejects overlong forms, surrogates and code points past U+10FFFF; dropInvalidUTF8
  // removes stray bytes and cut-off sequences without putting anything in their place; latin1 maps
  // each byte to the code point of the same value.
  EXPECT_TRUE(validUTF8("plain ascii and ünïcode 日本 😀"));
  EXPECT_FALSE(validUTF8("\xc0\x80"));          // overlong
  EXPECT_FALSE(validUTF8("\xed\xa0\x80"));      // surrogate
  EXPECT_FALSE(validUTF8("\xf4\x90\x80\x80"));  // beyond U+10FFFF
  EXPECT_EQ(dropInvalidUTF8("a\xff"
                            "b\xe6\x97"
                            "c日"),
            "abc日");
  EXPECT_EQ(latin1("\xe9\x41"), "éA");
}

TEST(PictureHeader, FormatsAndSizes) {
  struct Want {
    const char* format;
    int w, h;
  };
  const std::map<std::string, std::optional<Want>> want = {
      {"photo.jpg", Want{"jpeg", 320, 200}},
      {"small.jpg", Want{"jpeg", 140, 90}},
      {"chart.png", Want{"png", 240, 160}},
      {"banner.png", Want{"png", 600, 150}},
      {"pic.webp", Want{"webp", 180, 120}},
      {"spacer.gif", Want{"gif", 120, 80}},
      {"anim.gif", Want{"gif", 200, 150}},
      {"pixel.gif", Want{"gif", 1, 1}},
      {"cut.png", std::nullopt},
      {"cut.jpg", std::nullopt},
      {"cut.gif", std::nullopt},
  };
  // The fixture is split on boundary "p"; each part's filename picks its expectation through at(),
  // which fails on a name not in the map, and the body is Base64-decoded up to 1 MiB before
  // ReadPictureHeader reads the format and pixel size. Cut-off files give no result, and seen
  // checks that as many parts were met as the map lists.
  std::string file = fixture("pictures.eml");
  auto msg = ReadMessage(file);
  ASSERT_TRUE(msg.has_value());
  Multipart mp(msg->body, "p");
  size_t seen = 0;
  while (auto part = mp.Next()) {
    if (!*part) break;
    auto disp = ParseMediaType((*part)->header.Get("Content-Disposition"));
    ASSERT_TRUE(disp.has_value());
    std::string name(disp->Param("filename"));
    SCOPED_TRACE(name);
    auto info = ReadPictureHeader(raw((*part)->body, "base64", 1 << 20));
    const auto& w = want.at(name);
    ASSERT_EQ(info.has_value(), w.has_value());
    ++seen;
    if (!info) continue;
    EXPECT_EQ(info->Format, w->format);
    EXPECT_EQ(info->Width, w->w);
    EXPECT_EQ(info->Height, w->h);
  }
  EXPECT_EQ(seen, want.size());
  // Empty input and three bytes that hold no size give no result either.
  EXPECT_FALSE(ReadPictureHeader("").has_value());
  EXPECT_FALSE(ReadPictureHeader("\xff\xd8\xff").has_value());
}

}  // namespace
}  // namespace mailmsg
