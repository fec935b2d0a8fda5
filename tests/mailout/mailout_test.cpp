// The SMTP server table, header cleaning and the bytes of a reply.
#include "mailout/mailout.h"

#include <gtest/gtest.h>

#include <regex>

#include "absl/time/civil_time.h"
#include "imap/imap.h"
#include "mailmsg/encword.h"
#include "mailmsg/qp.h"
#include "mailout/encode.h"

namespace mailout {
namespace {

// Each case gives Host an IMAP server name and expects an SMTP address with its port and TLS mode.
// Matching ignores letter case and a ":993" port. A name not in the table, the empty one included,
// gives the default Server that "{}" builds.
TEST(HostTest, MapsIMAPServersToTheirSMTPServersAndTheirFormOfTLS) {
  constexpr Security tls = Security::TLS, starttls = Security::StartTLS;
  struct Case {
    std::string imap;
    Server want;
  } cases[] = {
      {"imap.gmail.com", {"smtp.gmail.com:465", tls}},
      {"IMAP.GMAIL.COM:993", {"smtp.gmail.com:465", tls}},
      {"imap.googlemail.com", {"smtp.gmail.com:465", tls}},
      {"imap.fastmail.com", {"smtp.fastmail.com:465", tls}},
      {"Imap.Mail.Yahoo.com:993", {"smtp.mail.yahoo.com:465", tls}},
      {"imap.aol.com", {"smtp.aol.com:465", tls}},
      {"imap.gmx.com", {"smtp.gmx.com:465", tls}},
      {"imap.gmx.net", {"mail.gmx.net:465", tls}},
      {"imap.mail.com", {"smtp.mail.com:465", tls}},
      {"imap.zoho.com", {"smtp.zoho.com:465", tls}},
      {"imap.yandex.com", {"smtp.yandex.com:465", tls}},
      {"imap.mail.me.com", {"smtp.mail.me.com:587", starttls}},
      {"IMAP.MAIL.ME.COM:993", {"smtp.mail.me.com:587", starttls}},
      {"outlook.office365.com", {"smtp-mail.outlook.com:587", starttls}},
      {"imap.comcast.net", {"smtp.comcast.net:587", starttls}},
      {"imap.example.org", {}},
      {"mail.fastmail.com", {}},  // only the exact server name counts
      {"", {}},
  };
  // The streamed IMAP name shows which case failed.
  for (const Case& c : cases) EXPECT_EQ(Host(c.imap), c.want) << c.imap;
}

// The table must name the servers the provider table gives new accounts, or such an account
// could read mail but never answer it.
TEST(HostTest, EveryKnownProviderCanSend) {
  // Each address must be known to imap::ProviderFor, and the IMAP host it names must map through
  // Host to some SMTP address.
  for (std::string addr :
       {"a@gmail.com", "a@fastmail.fm", "a@yahoo.co.uk", "a@aol.com", "a@gmx.com", "a@gmx.de",
        "a@mail.com", "a@zohomail.com", "a@yandex.ru", "a@icloud.com", "a@hotmail.com",
        "a@outlook.com"}) {
    auto [p, known] = imap::ProviderFor(addr);
    ASSERT_TRUE(known) << addr;
    // An empty Address is how Host reports a server it does not know, as the "{}" cases above
    // show.
    EXPECT_NE(Host(p.Host).Address, "") << addr << " -> " << p.Host;
  }
}

// ServerAt picks the mode from the port alone: 465 gets TLS from the first byte and the other
// ports here get StartTLS. An address without a port gets ":587", so "smtp.example.org" becomes
// "smtp.example.org:587".
TEST(HostTest, Port465IsTLSFromTheFirstByteAndAnyOtherPortSTARTTLS) {
  EXPECT_EQ(ServerAt("smtp.example.org:465"), (Server{"smtp.example.org:465", Security::TLS}));
  EXPECT_EQ(ServerAt("smtp.example.org:587"),
            (Server{"smtp.example.org:587", Security::StartTLS}));
  EXPECT_EQ(ServerAt("127.0.0.1:2525"), (Server{"127.0.0.1:2525", Security::StartTLS}));
  EXPECT_EQ(ServerAt("smtp.example.org"), (Server{"smtp.example.org:587", Security::StartTLS}));
}

// clean turns line ends, tabs, vertical tabs, form feeds and the multi-byte sequences in these
// cases into spaces. It then collapses each run to one space and trims both ends. Valid multi-byte
// letters and dashes stay whole.
TEST(CleanTest, PutsAValueOnOneLineWithSingleSpaces) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"Re: hello", "Re: hello"},
      {"  Re:\r\nBcc: x@example.net\n", "Re: Bcc: x@example.net"},
      {"a\t\tb\vc\fd", "a b c d"},
      {"no\xC2\xA0"
       "break\xE2\x80\x83"
       "em\xE3\x80\x80ideographic",
       "no break em ideographic"},
      {"line\xE2\x80\xA8sep\xC2\x85nel", "line sep nel"},
      {"caf\xC3\xA9  \xE2\x80\x94 ok", "caf\xC3\xA9 \xE2\x80\x94 ok"},
      {"bad\xFF byte\xC3", "bad\xFF byte\xC3"},  // bytes that are no character stay as they are
      {" \r\n\t ", ""},
  };
  // The second case is the reason for clean: a CR LF left in a value would start a new header line
  // such as Bcc.
  for (const Case& c : cases) EXPECT_EQ(clean(c.in), c.want) << c.in;
}

// "=" and non-ASCII bytes become "=XX". A space or tab just before a line end becomes "=20" or
// "=09", and a lone CR is escaped. An 80-character line is soft-broken after 75 characters, so its
// first line is 76 with the "=".
TEST(EncodeTest, QuotedPrintableKeepsLinesShortAndDecodesBack) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"plain text", "plain text"},
      {"a=b", "a=3Db"},
      {"caf\xC3\xA9", "caf=C3=A9"},
      {"trailing \r\nnext\t", "trailing=20\r\nnext=09"},
      {"in between ok", "in between ok"},
      {"lone\rcr", "lone=0Dcr"},
      {std::string(80, 'x'), std::string(75, 'x') + "=\r\n" + std::string(5, 'x')},
  };
  for (const Case& c : cases) EXPECT_EQ(encode::QuotedPrintable(c.in), c.want) << c.in;

  // Long lines of every kind of byte: no line over 76, and the decoder gets the text back.
  std::string text;
  // Every seventh byte is a space and the rest step by 37 through the byte values. A CR LF follows
  // every 500th byte, so spaces land before line ends and long runs need soft breaks.
  for (int i = 0; i < 3000; ++i) {
    text += static_cast<char>(i % 7 == 0 ? ' ' : (i * 37) % 256);
    if (i % 500 == 499) text += "\r\n";
  }
  const std::string enc = encode::QuotedPrintable(text);
  // When the last line has no CR LF, nl falls back to enc.size(); nl + 2 steps past each line end.
  for (size_t at = 0, nl; at < enc.size(); at = nl + 2) {
    nl = enc.find("\r\n", at);
    if (nl == std::string::npos) nl = enc.size();
    EXPECT_LE(nl - at, 76u);
  }
  std::string back;
  // Decoding must restore every byte, real CR LF pairs included, so the soft breaks and escapes
  // are shown to undo exactly.
  mailmsg::DecodeQuotedPrintable(enc, back);
  EXPECT_EQ(back, text);
}

// A small message in which only the subject varies, used by the Build tests.
Message withSubject(std::string subject) {
  Message m{.From = "me@example.org",
            .To = "ann@example.net",
            .Subject = std::move(subject),
            .Body = "hi"};
  return m;
}

// The header lines of a built message (continuations joined), without their line ends.
std::vector<std::string> headerLines(const std::string& msg) {
  std::vector<std::string> out;
  // Without a blank line, find gives npos and substr takes the whole text.
  const std::string head = msg.substr(0, msg.find("\r\n\r\n"));
  // A piece that starts with a space or tab is a folded continuation, so it is appended to the
  // previous line with its leading white space kept. The condition "at <= head.size()" lets an
  // empty head still yield one line.
  for (size_t at = 0, nl; at <= head.size(); at = nl + 2) {
    nl = head.find("\r\n", at);
    if (nl == std::string::npos) nl = head.size();
    std::string line = head.substr(at, nl - at);
    if (!out.empty() && (line.starts_with(" ") || line.starts_with("\t"))) {
      out.back() += line;
    } else {
      out.push_back(line);
    }
  }
  return out;
}

// Returns what follows "Name: " on the first matching unfolded line, or "(none)", which the
// thread-header tests expect for an absent header.
std::string headerValue(const std::string& msg, const std::string& name) {
  for (const std::string& l : headerLines(msg)) {
    if (l.starts_with(name + ": ")) return l.substr(name.size() + 2);
  }
  return "(none)";
}

// A fixed instant keeps the Date header predictable.
const absl::Time kWhen =
    absl::FromCivil(absl::CivilSecond(2026, 3, 5, 7, 8, 9), absl::UTCTimeZone());

// A plain ASCII subject stays as it is. One with a non-ASCII byte becomes one Q encoded word,
// where spaces become "_" and "?" becomes "=3F" so it cannot end the word early. A line break is
// cleaned to a space first.
TEST(BuildTest, SubjectsAreWrittenPlainOrAsEncodedWords) {
  EXPECT_EQ(headerValue(Build(withSubject("Re: Lunch"), kWhen, absl::UTCTimeZone()), "Subject"),
            "Re: Lunch");
  EXPECT_EQ(
      headerValue(Build(withSubject("Re: caf\xC3\xA9?"), kWhen, absl::UTCTimeZone()), "Subject"),
      "=?utf-8?q?Re:_caf=C3=A9=3F?=");
  EXPECT_EQ(
      headerValue(Build(withSubject("Re: two\r\nlines"), kWhen, absl::UTCTimeZone()), "Subject"),
      "Re: two lines");
}

// 150 repeats of six bytes plus a space make a subject far too long for one encoded word. Build
// must split it into many words of at most 75 characters, and no word may cut a multi-byte
// character.
TEST(BuildTest, ALongForeignSubjectSplitsIntoWholeCharactersAndShortLines) {
  std::string subject = "Re: ";
  for (int i = 0; i < 150; ++i) subject += "\xE6\x97\xA5\xE6\x9C\xAC ";  // "日本 "
  const std::string msg = Build(withSubject(subject), kWhen, absl::UTCTimeZone());
  const std::string value = headerValue(msg, "Subject");
  size_t words = 0;
  for (size_t at = 0; at < value.size();) {
    size_t sp = value.find(' ', at);
    if (sp == std::string::npos) sp = value.size();
    const std::string word = value.substr(at, sp - at);
    EXPECT_LE(word.size(), 75u);
    // Each word alone decodes to whole characters.
    auto one = mailmsg::DecodeWord(word);
    ASSERT_TRUE(one) << word;
    EXPECT_EQ(one->find("\xEF\xBF\xBD"), std::string::npos) << word;
    ++words;
    at = sp + 1;
  }
  EXPECT_GT(words, 10u);
  auto whole = mailmsg::DecodeWords(value);
  ASSERT_TRUE(whole);
  // Decoding all the words together gives the cleaned subject: the input's trailing space is gone
  // and nothing is added between words.
  EXPECT_EQ(*whole, clean(subject));
  // No line of the message is longer than a message line may be.
  for (size_t at = 0, nl; at < msg.size(); at = nl + 2) {
    nl = msg.find("\r\n", at);
    ASSERT_NE(nl, std::string::npos);
    EXPECT_LE(nl - at, 998u);
  }
}

// The header lines keep this fixed order. In-Reply-To appears only when it is set, and References
// when either field is set; here both are.
TEST(BuildTest, ATypedReplyHasElevenHeaderLinesInOrder) {
  Message m{.From = "me@example.org",
            .To = "ann@example.net",
            .Subject = "Re: Lunch",
            .Body = "Yes.\nSee you.",
            .InReplyTo = "<b@example.net>",
            .References = "<a@example.net>"};
  // absl::FixedTimeZone takes seconds east of UTC, so -5400 is an hour and a half west. The clock
  // time moves back by that much and the offset prints as -0130.
  const std::string msg = Build(m, kWhen, absl::FixedTimeZone(-(90 * 60)));
  const auto lines = headerLines(msg);
  ASSERT_EQ(lines.size(), 11u) << msg;
  EXPECT_EQ(lines[0], "From: me@example.org");
  EXPECT_EQ(lines[1], "To: ann@example.net");
  EXPECT_EQ(lines[2], "Subject: Re: Lunch");
  EXPECT_EQ(lines[3], "Date: Thu, 05 Mar 2026 05:38:09 -0130");
  // The Message-ID is 24 hex digits, a dot, a decimal number, then "@" and the sender's domain.
  EXPECT_TRUE(
      std::regex_match(lines[4], std::regex(R"(Message-ID: <[0-9a-f]{24}\.[0-9]+@example\.org>)")))
      << lines[4];
  EXPECT_EQ(lines[5], "In-Reply-To: <b@example.net>");
  // References is the kept chain followed by the In-Reply-To identifier, so the chain ends with
  // the message answered.
  EXPECT_EQ(lines[6], "References: <a@example.net> <b@example.net>");
  EXPECT_EQ(lines[7], "MIME-Version: 1.0");
  EXPECT_EQ(lines[8], "X-Mailer: Penwick (reMarkable)");
  EXPECT_EQ(lines[9], "Content-Type: text/plain; charset=utf-8");
  EXPECT_EQ(lines[10], "Content-Transfer-Encoding: quoted-printable");
  // The body's LF line ends become CR LF, and a final CR LF is added.
  EXPECT_TRUE(msg.ends_with("\r\n\r\nYes.\r\nSee you.\r\n")) << msg;
}

// Cases: no identifiers give no thread headers, and an In-Reply-To alone also starts References.
// References alone gives no In-Reply-To. Stray white space and a CR LF in References collapse to
// single spaces before the new identifier is appended.
TEST(BuildTest, ThreadHeadersFollowWhatTheMessageAnswered) {
  struct Case {
    std::string inReplyTo, references, wantInReplyTo, wantReferences;
  } cases[] = {
      {"", "", "(none)", "(none)"},
      {"<b@x>", "", "<b@x>", "<b@x>"},
      {"", "<a@x>", "(none)", "<a@x>"},
      {"<c@x>", " <a@x>\r\n <b@x> ", "<c@x>", "<a@x> <b@x> <c@x>"},
  };
  for (const Case& c : cases) {
    Message m = withSubject("Re: x");
    m.InReplyTo = c.inReplyTo;
    m.References = c.references;
    const std::string msg = Build(m, kWhen, absl::UTCTimeZone());
    EXPECT_EQ(headerValue(msg, "In-Reply-To"), c.wantInReplyTo);
    EXPECT_EQ(headerValue(msg, "References"), c.wantReferences);
  }
}

// No line may pass 998 characters. An identifier too long to fold is left out (with it, strict
// servers refuse the reply); one that fits on a folded line is kept. A word of the subject too
// long to fold goes as encoded words, which read back the same.
TEST(BuildTest, NoHeaderLineIsLongerThanAMessageLineMayBe) {
  // Built in steps: GCC 12's restrict warning at -O3 (the tablet's build) trips over "<" + ...
  std::string huge(1500, 'a');
  // huge is "<", 1500 letters and "@x>", 1504 characters, which no folding can bring under 998.
  huge.insert(huge.begin(), '<');
  huge += "@x>";
  // After the leading space of a continuation line this identifier takes exactly 998 characters.
  // Behind "In-Reply-To: " on one line it would take 1010, so it fits only when folded.
  std::string fits(993, 'b');  // 997 characters with its brackets and domain
  fits.insert(fits.begin(), '<');
  fits += "@x>";
  // A 1200-character word has no white space to fold at, so it must go as encoded words.
  Message m = withSubject("Re: " + std::string(1200, 'w'));
  m.InReplyTo = huge;
  // Of these three identifiers only the huge one must be dropped. The huge In-Reply-To is dropped
  // too, so it is not appended to References.
  m.References = "<r@x> " + fits + " " + huge;
  const std::string msg = Build(m, kWhen, absl::UTCTimeZone());
  for (size_t at = 0, nl; at < msg.size(); at = nl + 2) {
    nl = msg.find("\r\n", at);
    ASSERT_NE(nl, std::string::npos);
    EXPECT_LE(nl - at, 998u) << msg.substr(at, 40);
  }
  EXPECT_EQ(headerValue(msg, "In-Reply-To"), "(none)");
  EXPECT_EQ(headerValue(msg, "References"), "<r@x> " + fits);
  auto subject = mailmsg::DecodeWords(headerValue(msg, "Subject"));
  ASSERT_TRUE(subject);
  EXPECT_EQ(*subject, m.Subject);

  // The identifier that fit in References also stays as In-Reply-To, folded onto its own line.
  m.InReplyTo = fits;
  EXPECT_EQ(headerValue(Build(m, kWhen, absl::UTCTimeZone()), "In-Reply-To"), fits);
}

// Whatever the fields hold, the header has exactly its own lines.
TEST(BuildTest, NoFieldAddsAHeaderLine) {
  // evil holds a CR LF, a bare LF and a blank line; copied raw, any of them could end a header or
  // start the body.
  const std::string evil = "x\r\nBcc: evil@example.net\nX-Evil: 1\r\n\r\nbody";
  Message m{.From = "me@example.org" + evil,
            .To = "ann@example.net" + evil,
            .Subject = "Re: caf\xC3\xA9" + evil,
            .Body = "hi",
            .InReplyTo = "<b@x>" + evil,
            .References = "<a@x>" + evil};
  const auto lines = headerLines(Build(m, kWhen, absl::UTCTimeZone()));
  std::vector<std::string> names;
  // A name is the text before the first colon, so an injected line would show up as an extra name
  // such as Bcc.
  for (const std::string& l : lines) names.push_back(l.substr(0, l.find(':')));
  EXPECT_EQ(names, (std::vector<std::string>{
                       "From", "To", "Subject", "Date", "Message-ID", "In-Reply-To", "References",
                       "MIME-Version", "X-Mailer", "Content-Type", "Content-Transfer-Encoding"}));
}

TEST(BuildTest, LineEndsOfTheBodyMakeNoDifference) {
  // Returns the message from the blank line on, so only the body is compared.
  auto text = [](const std::string& body) {
    Message m = withSubject("Re: x");
    m.Body = body;
    const std::string msg = Build(m, kWhen, absl::UTCTimeZone());
    return msg.substr(msg.find("\r\n\r\n"));
  };
  EXPECT_EQ(text("one\ntwo\n\nthree"), text("one\r\ntwo\r\n\r\nthree"));
  // LF and CR LF bodies give the same bytes, and a missing final line end is added.
  EXPECT_EQ(text("one\ntwo\n\nthree"), "\r\n\r\none\r\ntwo\r\n\r\nthree\r\n");
}

// Base64 writes 3 bytes as 4 characters, and a 76-character line holds 57 bytes. So 3 bytes make
// one line of 4 and 57 make one full line. 58 make a full line plus 4 for the padded last byte,
// and 120 make two full lines plus 8 for the last 6 bytes.
TEST(BuildTest, ThePictureFollowsTheTextInLinesOf76) {
  struct Case {
    size_t pngBytes;
    std::vector<size_t> lineLengths;
  } cases[] = {
      {3, {4}}, {57, {76}}, {58, {76, 4}}, {114, {76, 76}}, {120, {76, 76, 8}},
  };
  for (const Case& c : cases) {
    Message m = withSubject("Re: x");
    m.PNG = std::string(c.pngBytes, '\x89');
    const std::string msg = Build(m, kWhen, absl::UTCTimeZone());
    std::smatch b;
    // The boundary is read from the multipart Content-Type, which must be followed by the blank
    // line that ends the header.
    ASSERT_TRUE(
        std::regex_search(msg, b, std::regex("boundary=\"(tolvane-[0-9a-f]{18})\"\r\n\r\n")))
        << msg;
    const std::string boundary = b[1];
    const std::string head = "--" + boundary +
                             "\r\nContent-Type: image/png; name=\"handwritten-reply.png\"\r\n"
                             "Content-Disposition: inline; filename=\"handwritten-reply.png\"\r\n"
                             "Content-Transfer-Encoding: base64\r\n\r\n";
    const size_t at = msg.find(head);
    ASSERT_NE(at, std::string::npos);
    // The text part with its body "hi" comes first and the next boundary follows at once, so the
    // picture is the second part.
    EXPECT_NE(msg.find("--" + boundary +
                       "\r\nContent-Type: text/plain; charset=utf-8\r\n"
                       "Content-Transfer-Encoding: quoted-printable\r\n\r\nhi\r\n--" +
                       boundary),
              std::string::npos);
    // Once the closing delimiter is cut off, tail holds only the base64 lines, and the last of
    // them has no CR LF.
    std::string tail = msg.substr(at + head.size());
    const std::string close = "\r\n--" + boundary + "--\r\n";
    ASSERT_TRUE(tail.ends_with(close)) << tail;
    tail.resize(tail.size() - close.size());
    std::vector<size_t> lengths;
    for (size_t p = 0, nl;; p = nl + 2) {
      nl = tail.find("\r\n", p);
      lengths.push_back((nl == std::string::npos ? tail.size() : nl) - p);
      if (nl == std::string::npos) break;
    }
    EXPECT_EQ(lengths, c.lineLengths) << c.pngBytes;
  }
}

TEST(ForwardTest, SummaryAndSubject) {
  // The empty To is left out, and the CR LF in Subject is cleaned to a space. The note is trimmed
  // and followed by a blank line and the separator. The forwarded text keeps its LF ends and gets
  // a final LF.
  Forwarded f{.From = "Ann <ann@example.org>", .Date = "Tue, Mar 3", .Subject = "Plans\r\nBcc: x", .To = "",
              .Text = "Hello.\n\nBye."};
  // An empty field is left out; a header value stays on its line.
  EXPECT_EQ(ForwardBody("\n FYI \n", f),
            "FYI\n\n---------- Forwarded message ----------\nFrom: Ann <ann@example.org>\n"
            "Date: Tue, Mar 3\nSubject: Plans Bcc: x\n\nHello.\n\nBye.\n");
  EXPECT_TRUE(ForwardBody("", f).starts_with("---------- Forwarded"));
  // FwdSubject trims and keeps a subject that already has a forward prefix, in any letter case.
  // "Re:" still gets "Fwd: " in front.
  const std::pair<const char*, const char*> subjects[] = {
      {"Plans", "Fwd: Plans"}, {" FWD: Plans", "FWD: Plans"}, {"Fw: Plans", "Fw: Plans"}, {"Re: Plans", "Fwd: Re: Plans"}};
  for (const auto& [in, want] : subjects) EXPECT_EQ(FwdSubject(in), want) << in;
}

// The limit is inclusive: two halves that total exactly kMaxAttachments fit, and one byte more is
// refused with TooLarge and a text for the user.
TEST(ForwardTest, FilesOverTwentyMegabytesAreRefusedInWords) {
  Message m;
  m.Files = {{"a.pdf", "application/pdf", std::string(kMaxAttachments / 2, 'a')},
             {"b.pdf", "application/pdf", std::string(kMaxAttachments / 2, 'b')}};
  EXPECT_TRUE(AttachmentsFit(m));
  m.Files[1].Data += "!";
  auto st = AttachmentsFit(m);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().Is(base::ErrorKind::TooLarge));
  EXPECT_EQ(st.error().text,
            "the attached files come to 20.1 MB, more than the 20 MB mail servers usually take in one message");
}

TEST(IdTest, NamesTheSendersDomainOrAPlaceholder) {
  // The domain is whatever follows the last "@", so an address with two of them gives the part
  // after the second. With no "@" a placeholder domain is used.
  const std::regex shape(R"(<[0-9a-f]{24}\.[0-9]{10}@([^>]*)>)");
  struct Case {
    std::string from, domain;
  } cases[] = {
      {"me@example.org", "example.org"},
      {"odd@name@mail.example.net", "mail.example.net"},
      {"no-at-sign", "tolvane.invalid"},
  };
  for (const Case& c : cases) {
    std::smatch mm;
    const std::string got = id(c.from);
    ASSERT_TRUE(std::regex_match(got, mm, shape)) << got;
    EXPECT_EQ(mm[1], c.domain);
  }
  // Two calls for the same sender differ, so an identifier is not derived from the address alone.
  EXPECT_NE(id("me@example.org"), id("me@example.org"));
}

// The first response is a NUL, the user, a NUL and the password: 22 bytes here. Next with a reply
// text and false yields no further response, which ends the exchange. Next with true fails with
// the text checked below.
TEST(PlainTest, SendsTheCredentialsOnceAndRefusesAChallenge) {
  plain p("me@example.org", "secret");
  auto start = p.Start(ServerInfo{});
  ASSERT_TRUE(start);
  EXPECT_EQ(start->first, "PLAIN");
  EXPECT_EQ(start->second, std::string("\0me@example.org\0secret", 22));
  auto done = p.Next("2.7.0 Accepted", false);
  ASSERT_TRUE(done);
  EXPECT_FALSE(done->has_value());
  auto more = p.Next("", true);
  ASSERT_FALSE(more);
  EXPECT_EQ(more.error().text, "unexpected challenge from the mail server");
}

}  // namespace
}  // namespace mailout
