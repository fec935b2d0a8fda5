// What Parse keeps of whole messages: headers in many charsets, the plain-or-HTML choice,
// pictures and PDFs within their limits, and broken or hostile structures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "absl/time/civil_time.h"
#include "absl/time/time.h"
#include "base/zerotime.h"
#include "mailmsg/mailmsg.h"
#include "mime_fixture.h"

namespace mailmsg {
namespace {

using ::testing::ElementsAre;

// texts turns each parsed block into one string so ElementsAre can check text and pictures in one
// ordered list; a block with a non-empty Image shows only that reference in square brackets, and
// its Text is ignored.
std::vector<std::string> texts(const Parsed& p) {
  std::vector<std::string> out;
  for (const auto& b : p.Blocks) out.push_back(b.Image.empty() ? b.Text : "[" + b.Image + "]");
  return out;
}

// Formats in UTC to whole seconds with a trailing Z, so dates written with any offset compare as
// one string; for example, 10:52:37 +0200 prints as 08:52:37Z.
std::string rfc3339(absl::Time t) {
  return absl::FormatTime("%Y-%m-%dT%H:%M:%SZ", t, absl::UTCTimeZone());
}

// When Parse fails, this records a non-fatal failure carrying the error text and returns a default
// Parsed, so the caller keeps running and its own checks fail on empty fields instead of reading
// an empty result.
Parsed mustParse(const std::string& raw) {
  auto p = Parse(raw);
  EXPECT_TRUE(p.has_value()) << (p ? "" : p.error().text);
  return p ? *p : Parsed{};
}

// One row per fixture: the expected display name, bare address, decoded subject, UTC time as
// rfc3339 prints it, and the text of the first body block.
struct HeaderCase {
  const char* file;
  const char* from;
  const char* addr;
  const char* subject;
  const char* date;
  const char* firstBlock;
};

// Each fixture writes its header and body in a different legacy encoding, and every field must
// come out as the same UTF-8 string.
TEST(Parse, HeadersAndBodiesInEveryCharset) {
  const HeaderCase cases[] = {
      {"charset_latin1_encoded.eml", "François Lévesque", "francois@example.fr",
       "Résumé de la réunion", "2026-12-07T13:00:00Z", "Voici le résumé de la réunion d'hier."},
      {"charset_raw8bit.eml", "René Müller", "rene@example.de", "Grüße aus Köln",
       "2026-12-06T17:30:00Z", "Viele Grüße aus Köln!"},
      {"charset_cp1252.eml", "Zoë Ñúñez", "sender@example.net", "“Quoted” – price €5",
       "2026-12-01T10:00:00Z", "The price is €5 – “fair”."},
      {"charset_koi8r.eml", "Иван Петров", "sender@example.net", "Привет из Москвы",
       "2026-12-01T10:00:00Z", "Добрый день! Это письмо в кодировке КОИ-8."},
      {"charset_iso2022jp.eml", "山田太郎", "sender@example.net", "会議の予定について",
       "2026-12-01T10:00:00Z", "こんにちは。明日の会議は十時からです。"},
      {"charset_sjis.eml", "佐藤花子", "sender@example.net", "見積書の送付", "2026-12-01T10:00:00Z",
       "お世話になっております。見積書を送付いたします。"},
      {"charset_gb18030.eml", "李明", "sender@example.net", "周末聚会通知", "2026-12-01T10:00:00Z",
       "大家好，周末聚会改到星期六下午。"},
      {"charset_big5.eml", "陳大文", "sender@example.net", "會議記錄", "2026-12-01T10:00:00Z",
       "各位好，附上今天的會議記錄。"},
      // A charset nobody knows leaves the subject as written and the body undecoded.
      {"charset_unknown.eml", "someone@example.com", "someone@example.com",
       "=?x-klingon?Q?Qapla=27?=", "2026-12-05T10:00:00Z", "tlhIngan Hol Dajatlh'a'"},
      {"webmail.eml", "Jörg Brückner", "joerg@mail.example.com", "Re: Saturday sailing",
       "2026-12-12T20:14:09Z", "Hi Ann,"},
      {"no_content_type.eml", "plain@example.com", "plain@example.com", "No type",
       "2026-12-03T10:00:00Z", "Just a plain old message without a content type."},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE tags every failure in this iteration with the fixture name, since the checks
    // below carry no message of their own.
    SCOPED_TRACE(c.file);
    Parsed p = mustParse(fixture(c.file));
    EXPECT_EQ(p.From, c.from);
    EXPECT_EQ(p.Addr, c.addr);
    EXPECT_EQ(p.Subject, c.subject);
    EXPECT_EQ(rfc3339(p.Date), c.date);
    // A fatal assertion returns from the whole test body, so an empty body in one fixture also
    // stops the later fixtures; it guards the Blocks[0] read below.
    ASSERT_FALSE(p.Blocks.empty());
    EXPECT_EQ(p.Blocks[0].Text, c.firstBlock);
  }
}

// alternative builds a multipart/alternative message from a plain and an HTML body.
std::string alternative(const std::string& plain, const std::string& html) {
  // The boundary is xx, so each part opens with --xx and the message closes with --xx--; the plain
  // part comes first and the HTML part second.
  return "From: a@example.com\r\nSubject: s\r\nContent-Type: multipart/alternative; "
         "boundary=xx\r\n\r\n--xx\r\nContent-Type: text/plain\r\n\r\n" +
         plain + "\r\n--xx\r\nContent-Type: text/html\r\n\r\n" + html + "\r\n--xx--\r\n";
}

// The cases fix the rule from both sides: five words of HTML give way to the plain body, twelve do
// not, a picture keeps the HTML, and a plain body that is not longer than the notice never wins.
TEST(Parse, PlainTextReplacesOnlyAShortPicturelessHTMLNotice) {
  const std::string longPlain =
      "The meeting moved to Thursday at ten in the large room on the third floor, please bring "
      "the budget figures.";
  const std::string twelve =
      "<p>one two three four five six seven eight nine ten eleven twelve</p>";
  struct Case {
    const char* name;
    std::string plain, html;
    bool plainWins;
  } cases[] = {
      {"five-word notice", longPlain, "<p>View this message online please</p>", true},
      {"twelve words keep the HTML", longPlain, twelve, false},
      {"a picture keeps the HTML", longPlain,
       "<p>View this message online please</p><img src=\"https://x.example/a.png\">", false},
      {"plain text not longer", "Short note here.", "<p>View this message online please</p>",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p = mustParse(alternative(c.plain, c.html));
    ASSERT_FALSE(p.Blocks.empty());
    // A win means the first block is the whole plain body unchanged; the streamed Text shows which
    // body was chosen when the check fails.
    EXPECT_EQ(p.Blocks[0].Text == c.plain, c.plainWins) << p.Blocks[0].Text;
  }
}

TEST(Parse, NewsletterKeepsLayoutTextAndCidPictureButNoTrackers) {
  Parsed p = mustParse(fixture("newsletter.eml"));
  // ElementsAre demands exactly these blocks in this order: the inline picture, a heading, the
  // body text, the link sentence, and the unsubscribe line, whose link shows as its host in
  // brackets.
  EXPECT_THAT(texts(p),
              ElementsAre("[cid:logo@news.example]", "The tide report",
                          "This week the harbour saw record visitors, and the ferry timetable "
                          "changes again on Monday morning.",
                          "Read the full annual report at the annual report.",
                          "Unsubscribe at [links.news.example.com]"));
  // The 120 x 80 spacer GIF is dropped without even a line in the attachment list.
  ASSERT_EQ(p.Images.size(), 1u);
  // The only image kept is the inline logo, known by its Content-ID without angle brackets, and
  // Attach stays empty.
  EXPECT_EQ(p.Images[0].CID, "logo@news.example");
  EXPECT_TRUE(p.Attach.empty());
  // Only one link survives, the PDF report, and its query string is kept exactly as written.
  ASSERT_EQ(p.Links.size(), 1u);
  EXPECT_EQ(p.Links[0].URL,
            "https://news.example.com/files/annual-report-2026.pdf?utm_source=mail");
}

TEST(Parse, DesktopClientMessage) {
  Parsed p = mustParse(fixture("desktop.eml"));
  // The Content-ID was written "  < image001.png@01DA0000.12345678 >  ".
  ASSERT_EQ(p.Images.size(), 1u);
  // Surrounding spaces and angle brackets are stripped from the Content-ID before it is stored.
  EXPECT_EQ(p.Images[0].CID, "image001.png@01DA0000.12345678");
  EXPECT_EQ(p.Images[0].Name, "image001.png");
  ASSERT_EQ(p.Files.size(), 1u);
  EXPECT_EQ(p.Files[0].Name, "Verträge signés.pdf");  // RFC 2231 name in UTF-8
  // The data must start with the PDF magic, which shows it was decoded from its transfer encoding
  // rather than stored as sent.
  EXPECT_TRUE(p.Files[0].Data.starts_with("%PDF-"));
  // A document that is neither a picture nor a PDF appears only by name in Attach.
  EXPECT_THAT(p.Attach, ElementsAre("Notes.docx"));
  ASSERT_GE(p.Blocks.size(), 2u);
  // The quotes are checked in the second block, and they must already be UTF-8 curly quotes.
  EXPECT_NE(p.Blocks[1].Text.find("“quarterly”"), std::string::npos);  // Windows-1252 quotes
}

TEST(Parse, OctetStreamPDFsByNameAndMagic) {
  Parsed p = mustParse(fixture("apple.eml"));
  // A kept PDF keeps its file name as written, upper-case extension included.
  ASSERT_EQ(p.Files.size(), 1u);
  EXPECT_EQ(p.Files[0].Name, "SCAN-0001.PDF");
  EXPECT_THAT(p.Attach, ElementsAre("SCAN-0002.PDF"));  // named .PDF but not a PDF inside
  ASSERT_EQ(p.Images.size(), 1u);
  EXPECT_EQ(p.Images[0].Name, "IMG_0042.webp");  // an octet-stream picture known by its name

  // A PDF part with no file name is still kept, under the fallback name checked below; its content
  // starts with the PDF magic.
  Parsed nameless =
      mustParse("From: a@example.com\r\nContent-Type: application/pdf\r\n\r\n%PDF-1.7 body\r\n");
  ASSERT_EQ(nameless.Files.size(), 1u);
  EXPECT_EQ(nameless.Files[0].Name, "document.pdf");
}

TEST(Parse, PictureAndPDFLimitsListTheRestByName) {
  Parsed p = mustParse(fixture("many_parts.eml"));
  // many_parts.eml holds more pictures and PDFs than the limits allow; exactly kMaxImages and
  // kMaxFiles are kept, and the surplus is listed by name, here the two spare photos before the
  // spare PDF.
  EXPECT_EQ(p.Images.size(), kMaxImages);
  EXPECT_EQ(p.Files.size(), kMaxFiles);
  EXPECT_THAT(p.Attach, ElementsAre("photo8.jpg", "photo9.jpg", "doc5.pdf"));
}

// Each fixture is damaged in one place, and blocks lists the text that must survive: the broken
// boundary keeps no text yet still parses, the bad base64 keeps what decoded before the damage,
// and the nine nested levels keep only levels 0 to 7.
TEST(Parse, BrokenStructuresLoseOnlyTheirOwnPart) {
  struct Case {
    const char* file;
    std::vector<std::string> blocks;
  } cases[] = {
      {"broken_boundary.eml", {}},
      {"bad_base64.eml", {"The first part of the text decodes well,"}},
      {"missing_final_boundary.eml",
       {"First part, complete.", "Second part, whose closing boundary never came."}},
      {"nested_nine.eml",
       {"level 0", "level 1", "level 2", "level 3", "level 4", "level 5", "level 6", "level 7"}},
      {"forward.eml",
       {"See the forwarded message below.",
        "The winter timetable starts on Monday. The first ferry leaves at 06:45 from the north "
        "pier, the last one at 22:10 from the café quay."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Parsed p = mustParse(fixture(c.file));
    // Comparing whole vectors checks the number of blocks as well as their order and text.
    EXPECT_EQ(texts(p), c.blocks);
    EXPECT_TRUE(p.Images.empty());  // the corrupt JPEG of bad_base64.eml is dropped
    // No damaged part may leave a line in the attachment list either.
    EXPECT_TRUE(p.Attach.empty());
  }
}

TEST(Parse, ForwardedMessages) {
  const std::string inner =
      "From: x@example.com\r\nContent-Type: text/plain\r\n\r\nInner words here.\r\n";
  // wrap builds a multipart/mixed message with one message/rfc822 part; encoding is an optional
  // extra header line ending in CRLF, and the CRLF after it ends the part header.
  auto wrap = [](const std::string& encoding, const std::string& body) {
    return "From: a@example.com\r\nContent-Type: multipart/mixed; boundary=f\r\n\r\n--f\r\n"
           "Content-Type: message/rfc822\r\n" +
           encoding + "\r\n" + body + "\r\n--f--\r\n";
  };
  // Base64 is not allowed for an enclosed message, but mailers send it; it still reads.
  EXPECT_THAT(texts(mustParse(wrap("Content-Transfer-Encoding: base64\r\n",
                                   "RnJvbTogeEBleGFtcGxlLmNvbQ0KQ29udGVudC1UeXBlOiB0ZXh0L3BsYWlu"
                                   "DQoNCklubmVyIHdvcmRzIGhlcmUuDQo="))),
              ElementsAre("Inner words here."));
  // Unencoded, the enclosed message's own header is parsed away and only its body becomes a block.
  EXPECT_THAT(texts(mustParse(wrap("", inner))), ElementsAre("Inner words here."));
  // An enclosed message that opens with no field is all text, as a whole message would be.
  EXPECT_THAT(texts(mustParse(wrap("", "not a header line\r\n\r\nbody"))),
              ElementsAre("not a header line", "body"));
}

TEST(Parse, LongBodyEndsWithTheNotice) {
  Parsed p = mustParse(fixture("long_body.eml"));
  ASSERT_FALSE(p.Blocks.empty());
  EXPECT_EQ(p.Blocks.back().Text, kTooLong);
  size_t total = 0;
  // Sums every block except the last, which is the notice; the total must fall within 1000 bytes
  // below kMaxBlockBytes, so the cut lands near the limit.
  for (size_t i = 0; i + 1 < p.Blocks.size(); ++i) total += p.Blocks[i].Text.size();
  EXPECT_LE(total, kMaxBlockBytes);
  EXPECT_GT(total, kMaxBlockBytes - 1000);
}

TEST(Parse, TextPartIsCutAtItsLimit) {
  std::string big(kMaxTextBytes + 1000, 'a');
  // With 8bit and no charset the bytes pass through, so the cut is exactly kMaxTextBytes.
  EXPECT_EQ(body(big, "8bit", "").size(), kMaxTextBytes);
  // One byte per character in KOI8-R, two in UTF-8: the cut falls between characters.
  std::string cyr(kMaxTextBytes, '\xd0');
  // kMaxTextBytes input bytes would become about twice that many UTF-8 bytes, so the result is cut
  // to at most kMaxTextBytes; an even size shows no two-byte character was split.
  std::string text = body(cyr, "", "koi8-r");
  EXPECT_LE(text.size(), kMaxTextBytes);
  EXPECT_EQ(text.size() % 2, 0u);
}

// Servers hand out messages whose first line is no header field. Such a text is all body, with
// no sender and no subject (fields further down are text too), and it reads.
TEST(Parse, ATextThatOpensWithoutAFieldIsAllBody) {
  // Blank lines separate blocks, and no line of this text is taken as a field.
  Parsed p = mustParse("Your parcel is on its way.\r\nSubject: Shipped\r\n\r\nTrack it online.\r\n");
  EXPECT_EQ(p.From, "");
  EXPECT_EQ(p.Subject, "");
  EXPECT_THAT(texts(p), ElementsAre("Your parcel is on its way.", "Subject: Shipped", "Track it online."));
  // Empty input is the one case here that fails, while a header with no blank line and no body
  // parses.
  EXPECT_FALSE(Parse("").has_value());
  EXPECT_TRUE(Parse("Subject: x\r\n").has_value());  // a header without a body is fine
}

TEST(ParseHeader, FieldsWithoutBody) {
  HeaderInfo h = ParseHeader(
      "From: \"Doe, Jane\" <jane@example.com>\r\nSubject: =?utf-8?B?SGVsbG8=?=  \r\n "
      "world\r\nDate: Tue, 1 Jul 2003 10:52:37 +0200\r\n\r\n\r\n");
  EXPECT_EQ(h.From, "Doe, Jane");
  EXPECT_EQ(h.Addr, "jane@example.com");
  EXPECT_EQ(h.Subject, "Hello world");
  EXPECT_EQ(rfc3339(h.Date), "2003-07-01T08:52:37Z");

  // A line without a colon gives empty fields and the zero time, not an error.
  HeaderInfo bad = ParseHeader("garbage without colon");
  EXPECT_EQ(bad.From, "");
  EXPECT_EQ(bad.Date, base::kZeroTime);

  // Without angle brackets there is no address, so the whole decoded From text becomes the name;
  // an unreadable Date falls back to the zero time.
  HeaderInfo unparsable = ParseHeader("From: Undisclosed =?utf-8?Q?Se=C3=B1or?=\r\nDate: soon");
  EXPECT_EQ(unparsable.From, "Undisclosed Señor");
  EXPECT_EQ(unparsable.Addr, "");
  EXPECT_EQ(unparsable.Date, base::kZeroTime);
}

TEST(ParseHeader, DatesAndTheZeroTime) {
  struct Case {
    const char* field;
    const char* want;  // empty: the zero time
  } cases[] = {
      {"Date: 01 Jan 2001 00:01+0000", "2001-01-01T00:01:00Z"},  // zone glued to the time
      {"Date: Mon, 1 Jan 2001 02:01:30-0200", "2001-01-01T04:01:30Z"},
      {"Date: Thu, 1 Jan 1970 00:00:00 +0000", "1970-01-01T00:00:00Z"},  // a real date
      {"Date: 01 Jan 2001 00:01+", ""},
      {"Subject: no date", ""},
  };
  for (const auto& c : cases) {
    HeaderInfo h = ParseHeader(c.field);
    // An empty want string marks the cases that must give the zero time.
    if (*c.want == 0) {
      EXPECT_EQ(h.Date, base::kZeroTime) << c.field;
      // The zero time is CivilSecond(1, 1, 1) in UTC, not the Unix epoch, so a message really
      // dated at the epoch stays distinct from one with no usable date.
      EXPECT_EQ(absl::ToCivilSecond(h.Date, absl::UTCTimeZone()), absl::CivilSecond(1, 1, 1))
          << c.field;
    } else {
      EXPECT_EQ(rfc3339(h.Date), c.want) << c.field;
    }
  }
  // A default-built Parsed starts at the same zero time.
  EXPECT_EQ(Parsed{}.Date, base::kZeroTime);
}

// Adjacent encoded words in one charset are joined as bytes before decoding, so a character split
// across two words comes out whole and the space between them disappears; a change of charset
// starts a new run.
TEST(ParseHeader, EncodedWordsSplitInsideACharacter) {
  struct Case {
    const char* header;
    const char* from;
    const char* addr;
    const char* subject;
  } cases[] = {
      {"From: =?utf-8?Q?J=C3?= =?utf-8?Q?=B6rg?= <j@x.org>\r\nSubject: =?utf-8?Q?=E2=80?= "
       "=?utf-8?Q?=99s?=",
       "Jörg", "j@x.org", "’s"},
      // Base64 words split the same way; the charset and encoding compare ignoring case.
      {"From: =?UTF-8?b?SsO=?=\r\n =?utf-8?B?tnJn?= <j@x.org>\r\nSubject: =?utf-8?B?4oA=?= "
       "=?UTF-8?b?mXM=?= ok",
       "Jörg", "j@x.org", "’s ok"},
      // Different charsets are separate runs.
      {"From: =?iso-8859-1?Q?J=F6?= =?utf-8?Q?rg?= <j@x.org>\r\nSubject: =?utf-8?Q?a?= "
       "=?iso-8859-1?Q?=E9?=",
       "Jörg", "j@x.org", "aé"},
      // A charset nobody knows keeps the address and shows the word as written.
      {"From: =?x-unknown?Q?Ann?= <ann@x.org>\r\nSubject: s", "=?x-unknown?Q?Ann?=",
       "ann@x.org", "s"},
  };
  for (const auto& c : cases) {
    HeaderInfo h = ParseHeader(c.header);
    EXPECT_EQ(h.From, c.from) << c.header;
    EXPECT_EQ(h.Addr, c.addr) << c.header;
    EXPECT_EQ(h.Subject, c.subject) << c.header;
  }
}

// The expected texts show that unlabelled or wrongly labelled 8-bit bytes are read as a legacy
// single-byte set, while valid UTF-8 is left alone; in HTML, a meta or http-equiv charset counts
// only when the part header gives none.
TEST(Parse, UnlabelledAndLegacyText) {
  struct Case {
    const char* name;
    std::string header;
    std::string body;
    const char* want;
  } cases[] = {
      {"no charset, Latin bytes", "Content-Type: text/plain", "h\xe9llo w\xf6rld", "héllo wörld"},
      {"unknown charset", "Content-Type: text/plain; charset=x-nothing", "\x93q\x94 \x80",
       "“q” €"},
      {"us-ascii that is not", "Content-Type: text/plain; charset=us-ascii", "caf\xe9", "café"},
      {"no charset, valid UTF-8 stays", "Content-Type: text/plain", "café ok", "café ok"},
      {"a type without a subtype is plain text", "Content-Type: text", "just text", "just text"},
      {"meta charset", "Content-Type: text/html",
       "<html><head><meta charset=\"koi8-r\"></head><p>\xf0\xd2\xc9\xd7\xc5\xd4</p>", "Привет"},
      {"http-equiv", "Content-Type: text/html",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-2\"><p>\xb1</p>",
       "ą"},
      {"the part's charset wins over meta", "Content-Type: text/html; charset=utf-8",
       "<meta charset=koi8-r><p>привет</p>", "привет"},
      {"html without any label", "Content-Type: text/html", "<p>na\xefve</p>", "naïve"},
  };
  for (const auto& c : cases) {
    // Each body follows a minimal header: a From line, the case's header line, and the blank line.
    Parsed p = mustParse("From: a@x.org\r\n" + c.header + "\r\n\r\n" + c.body);
    ASSERT_FALSE(p.Blocks.empty()) << c.name;
    EXPECT_EQ(p.Blocks[0].Text, c.want) << c.name;
  }
}

TEST(ParseThread, IDsReferencesAndReplyTo) {
  std::string desktop = fixture("desktop.eml");
  // Only the header is passed, cut at the first blank line; the folded Message-ID is unfolded and
  // keeps its angle brackets.
  Thread t = ParseThread(desktop.substr(0, desktop.find("\r\n\r\n")));
  EXPECT_EQ(t.MessageID, "<DM6PR11MB0001.namprd11.prod.example.com>");  // folded in the file
  EXPECT_EQ(t.ReplyTo, "replies@corp.example");                         // display name dropped

  Thread w = ParseThread(
      "Message-ID: <a@x>\r\nReferences: <r1@x>\r\n\t<r2@x>   <r3@x>\r\nReply-To: Team: "
      "ann@example.org, bob@example.org;\r\n");
  EXPECT_EQ(w.MessageID, "<a@x>");
  // Folding, tabs and extra spaces between references become single spaces.
  EXPECT_EQ(w.References, "<r1@x> <r2@x> <r3@x>");
  // For a group, Reply-To keeps only its first member.
  EXPECT_EQ(w.ReplyTo, "ann@example.org");

  // An unreadable Reply-To gives an empty string, not the raw text.
  Thread none = ParseThread("Subject: nothing\r\nReply-To: not an address\r\n");
  EXPECT_EQ(none.MessageID, "");
  EXPECT_EQ(none.ReplyTo, "");
  EXPECT_TRUE(none.To.empty());
}

TEST(ParseThread, RecipientsAsBareAddresses) {
  // Names, an encoded word, a group and a folded line: only the addresses remain, in order.
  Thread t = ParseThread(
      "To: =?utf-8?q?Ren=C3=A9e?= <renee@example.fr>, Team: ann@example.org,\r\n"
      " \"Lee, Bob\" <bob@example.org>;\r\nCc: carl@example.com\r\n");
  // The parentheses around the vector literal keep its inner commas from splitting the macro's
  // arguments.
  EXPECT_EQ(t.To, (std::vector<std::string>{"renee@example.fr", "ann@example.org", "bob@example.org"}));
  EXPECT_EQ(t.Cc, (std::vector<std::string>{"carl@example.com"}));
  // An unreadable list offers nobody rather than a wrong address.
  EXPECT_TRUE(ParseThread("To: <broken@\r\n").To.empty());
}

TEST(Decode, HeaderValues) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"  plain   text\t here ", "plain text here"},
      {"Caf\xe9", "Café"},  // not UTF-8: read as Latin-1
      {"=?iso-8859-1?q?caf=E9?= =?utf-8?b?w6k=?=", "caféé"},
      {"=?utf-8?Q?broken=ZZ?= stays", "=?utf-8?Q?broken=ZZ?= stays"},
      {"=?nope?Q?x?=", "=?nope?Q?x?="},
  };
  // decode collapses runs of whitespace and trims the ends; an encoded word with bad hex or an
  // unknown charset stays exactly as written.
  for (const auto& c : cases) EXPECT_EQ(decode(c.in), c.want) << c.in;
  // legacy leaves text that is already valid UTF-8 unchanged.
  EXPECT_EQ(legacy("Ünïcode"), "Ünïcode");
  EXPECT_TRUE(pictureName("HOLIDAY.JPEG"));
  // Only the final extension counts, compared without case, so a picture extension followed by
  // .exe is not a picture.
  EXPECT_FALSE(pictureName("picture.jpg.exe"));
}

TEST(Raw, TransferEncodingsWithLimits) {
  struct Case {
    std::string body, encoding;
    size_t limit;
    std::string want;
  } cases[] = {
      {"aGVs\r\n bG8g\td29y bGQ=\r\n", " Base64 ", 100, "hello world"},
      {"aGVsbG8gd29ybGQ=", "base64", 5, "hello"},
      {"aGVsbG8g!!!!d29ybGQ=", "base64", 100, "hello "},  // a bad byte ends the data
      {"caf=C3=A9 =\r\nau lait", "Quoted-Printable", 100, "café au lait"},
      {"as it is", "7bit", 5, "as it"},
  };
  // The encoding name is trimmed and compared without case; limit caps the output bytes; base64
  // skips whitespace but stops at the first bad byte; a quoted-printable =CRLF joins lines; and
  // 7bit is simply cut to limit.
  for (const auto& c : cases) EXPECT_EQ(raw(c.body, c.encoding, c.limit), c.want) << c.body;

  char buf[4];
  skipSpace s(" \r\n\t ab \r\n c");
  // skipSpace drops spaces, tabs, CR and LF, so only abc reaches the four-byte buffer, and the
  // next Read at the end returns 0.
  EXPECT_EQ(s.Read(buf, 4), 3u);
  EXPECT_EQ(std::string(buf, 3), "abc");
  EXPECT_EQ(s.Read(buf, 4), 0u);
}

}  // namespace
}  // namespace mailmsg
