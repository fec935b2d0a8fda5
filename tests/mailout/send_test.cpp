// Sending against a real SMTP server (aiosmtpd with implicit TLS and AUTH PLAIN on loopback);
// what arrives is read back with Python's email package.
#include <gtest/gtest.h>

#include <algorithm>

#include "absl/strings/escaping.h"
#include "absl/time/clock.h"
#include "base/text.h"
#include "mailout/mailout.h"
#include "mailout/readback.h"
#include "testing/smtp.h"

namespace mailout {
namespace {

using mailouttest::HeaderNames;
using mailouttest::HeaderOf;
using mailouttest::ReadBack;

// The text part as typed: Python keeps the CRLF line ends of the wire.
std::string textOf(const nlohmann::json& r) {
  std::string t = r["text"].get<std::string>(), out;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') continue;
    out += t[i];
  }
  return out;
}

class SendTest : public ::testing::Test {
 protected:
  // A server of its own for each case, so each starts with an empty mail folder.
  void SetUp() override {
    server_ = std::make_unique<testkit::SMTPServer>();
    ASSERT_EQ(server_->Failure(), "");
  }

  base::Status send(const Message* m, const std::string& pass = testkit::kSMTPPassword) {
    return Send(base::Context::Background(), {server_->Address()}, {server_->User(), pass},
                server_->Roots(), m, absl::FixedTimeZone(2 * 3600));
  }
  static Message reply() {
    Message m;
    m.From = testkit::kSMTPUser;
    m.To = "ann@example.net";
    m.Subject = "Re: Lunch on Friday?";
    m.Body = "Yes, see you at noon.\n";
    m.InReplyTo = "<lunch-2@example.net>";
    m.References = "<lunch-1@example.net>";
    return m;
  }

  std::unique_ptr<testkit::SMTPServer> server_;
};

TEST_F(SendTest, AReplyWithHandwritingArrivesWholeAndReadsBack) {
  Message m = reply();
  // Lines that dot-stuffing, soft breaks, encoded blanks and UTF-8 must carry through.
  m.Body = ".\n.. two dots\nFrom the top \nCaf\xC3\xA9 \xE2\x80\x94 ok\n" + std::string(200, 'x') +
           "\nlast line";
  m.PNG = mailouttest::StrokesPNG(1500, 1640);
  ASSERT_FALSE(m.PNG.empty());
  const absl::Time before = absl::FromUnixSeconds(absl::ToUnixSeconds(absl::Now()));
  auto st = send(&m);
  ASSERT_TRUE(st) << st.error().text << "\n" << server_->Log();

  ASSERT_TRUE(server_->WaitForMessages(1));
  const auto got = server_->Messages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].from, m.From);
  EXPECT_EQ(got[0].to, std::vector<std::string>{m.To});
  EXPECT_TRUE(got[0].data.ends_with("--\r\n"));

  const auto r = ReadBack(got[0].data);
  ASSERT_TRUE(r.is_object()) << got[0].data.substr(0, 2000);
  EXPECT_EQ(r["defects"].size(), 0u) << r["defects"].dump();
  EXPECT_EQ(HeaderOf(r, "From"), m.From);
  EXPECT_EQ(HeaderOf(r, "To"), m.To);
  EXPECT_EQ(HeaderOf(r, "Subject"), "Re: Lunch on Friday?");
  EXPECT_EQ(HeaderOf(r, "In-Reply-To"), "<lunch-2@example.net>");
  EXPECT_EQ(HeaderOf(r, "References"), "<lunch-1@example.net> <lunch-2@example.net>");
  EXPECT_TRUE(HeaderOf(r, "Message-ID").ends_with("@example.org>")) << HeaderOf(r, "Message-ID");
  absl::Time date;
  std::string err;
  ASSERT_TRUE(absl::ParseTime("%a, %d %b %Y %H:%M:%S %z", HeaderOf(r, "Date"), &date, &err))
      << HeaderOf(r, "Date");
  EXPECT_TRUE(HeaderOf(r, "Date").ends_with(" +0200"));
  EXPECT_GE(date, before);
  EXPECT_LE(date, absl::Now());

  EXPECT_EQ(textOf(r), m.Body);
  std::string png;
  ASSERT_TRUE(absl::Base64Unescape(r["png"].get<std::string>(), &png));
  EXPECT_EQ(png, m.PNG);
  EXPECT_EQ(mailouttest::DecodedSize(png), std::make_pair(1500, 1640));
  EXPECT_EQ(r["png_filename"], "handwritten-reply.png");
  EXPECT_EQ(r["png_disposition"], "inline");
}

// Everything the keyboard's accent layers type, in the subject and in long body lines (so that
// encoded words and soft line breaks fall between and inside letters), reads back unchanged.
TEST_F(SendTest, AccentedLettersInSubjectAndBodyReadBackUnchanged) {
  const std::string letters =
      "à á â ä æ ã å ā ç č ć è é ê ë ē ę ě ğ ì í î ï ı ł ñ ń ň ò ó ô ö ø œ ő ř ś š ş ß ť ù ú û ü ů "
      "ű ý ÿ ž ź ż € £ À Á Â Ä Æ Ã Å Ā Ç Č Ć È É Ê Ë Ē Ę Ě Ğ Ì Í Î Ï İ Ł Ñ Ń Ň Ò Ó Ô Ö Ø Œ Ő Ř Ś "
      "Š Ş ẞ Ť Ù Ú Û Ü Ů Ű Ý Ÿ Ž Ź Ż";
  Message m = reply();
  // Built in steps: GCC 12 at -O3 warns wrongly about a literal followed by a string.
  m.Subject = "Re: Grüße aus Łódź, Zażółć gęślą jaźń: ";
  m.Subject += letters;
  std::string unspaced = letters;
  std::erase(unspaced, ' ');
  m.Body = "Très bien, à bientôt!\n";
  m.Body += unspaced + "\n" + letters + "\n\nŒuvre complète — 20 € \n";
  auto st = send(&m);
  ASSERT_TRUE(st) << st.error().text;
  ASSERT_TRUE(server_->WaitForMessages(1));
  const auto r = ReadBack(server_->Messages()[0].data);
  ASSERT_TRUE(r.is_object());
  EXPECT_EQ(r["defects"].size(), 0u) << r["defects"].dump();
  EXPECT_EQ(HeaderOf(r, "Subject"), m.Subject);
  EXPECT_EQ(textOf(r), m.Body + "\n");  // the text part ends with a line break of its own
}

TEST_F(SendTest, ATypedReplyIsOneTextPart) {
  Message m = reply();
  auto st = send(&m);
  ASSERT_TRUE(st) << st.error().text;
  ASSERT_TRUE(server_->WaitForMessages(1));
  const auto r = ReadBack(server_->Messages()[0].data);
  ASSERT_TRUE(r.is_object());
  EXPECT_FALSE(r["multipart"].get<bool>());
  EXPECT_EQ(textOf(r), "Yes, see you at noon.\n\n");
  EXPECT_TRUE(r["png"].is_null());
}

TEST_F(SendTest, AReplyToAllReachesEveryoneAndNamesTheOthersInCc) {
  Message m = reply();
  m.Subject = "Re: D\u00e9jeuner \u00e0 Montr\u00e9al";
  m.Body = "\u00c7a marche, \u00e0 vendredi ! \u00df \u0142 \u00f8\n";
  m.Cc = {"bo@example.net", "cy@example.org"};
  auto st = send(&m);
  ASSERT_TRUE(st) << st.error().text << "\n" << server_->Log();
  ASSERT_TRUE(server_->WaitForMessages(1));
  const auto got = server_->Messages()[0];
  EXPECT_EQ(got.to, (std::vector<std::string>{"ann@example.net", "bo@example.net", "cy@example.org"}));
  const auto r = ReadBack(got.data);
  ASSERT_TRUE(r.is_object());
  EXPECT_EQ(r["defects"].size(), 0u) << r["defects"].dump();
  EXPECT_EQ(HeaderOf(r, "To"), "ann@example.net");
  EXPECT_EQ(HeaderOf(r, "Cc"), "bo@example.net, cy@example.org");
  EXPECT_EQ(HeaderOf(r, "Subject"), m.Subject);
  EXPECT_EQ(textOf(r), m.Body + "\n");  // the part's own closing line break
}

// Bytes no text encoding could pass unharmed: every byte value, NULs and bare CRs included.
std::string pdfLike(size_t n) {
  std::string data = "%PDF-1.7\n";
  for (size_t i = 0; data.size() < n; ++i) data += static_cast<char>((i * 131 + i / 7) & 0xFF);
  return data;
}

TEST_F(SendTest, AForwardCarriesTheSummaryTheTextAndEachFileByteForByte) {
  Message m = reply();
  m.Subject = FwdSubject("R\u00e9union de juin");
  m.InReplyTo.clear();
  m.References.clear();
  Forwarded f{.From = "Ann <ann@example.net>",
              .Date = "Tue, Mar 3, 2026 at 9:05 PM",
              .Subject = "R\u00e9union de juin",
              .To = "me@example.org, bo@example.net",
              .Text = "Voici le programme.\n\nBonne journ\u00e9e !"};
  m.Body = ForwardBody("  Pour info \u2014 \u00e0 lire.\n", f);
  m.Files = {{"Programme \u00e9t\u00e9 2026.pdf", "application/pdf", pdfLike(300'000)},
             {"rota.pdf", "application/pdf", pdfLike(1'000)}};
  ASSERT_TRUE(AttachmentsFit(m));
  auto st = send(&m);
  ASSERT_TRUE(st) << st.error().text << "\n" << server_->Log();
  ASSERT_TRUE(server_->WaitForMessages(1));
  const auto r = ReadBack(server_->Messages()[0].data);
  ASSERT_TRUE(r.is_object());
  EXPECT_EQ(r["defects"].size(), 0u) << r["defects"].dump();
  EXPECT_EQ(HeaderOf(r, "Subject"), "Fwd: R\u00e9union de juin");
  EXPECT_EQ(HeaderOf(r, "In-Reply-To"), "(none)");
  EXPECT_EQ(textOf(r),
            "Pour info \u2014 \u00e0 lire.\n\n---------- Forwarded message ----------\n"
            "From: Ann <ann@example.net>\nDate: Tue, Mar 3, 2026 at 9:05 PM\n"
            "Subject: R\u00e9union de juin\nTo: me@example.org, bo@example.net\n\n"
            "Voici le programme.\n\nBonne journ\u00e9e !\n");
  ASSERT_EQ(r["files"].size(), 2u) << r.dump().substr(0, 500);
  for (size_t i = 0; i < 2; ++i) {
    const auto& got = r["files"][i];
    EXPECT_EQ(got["type"], "application/pdf");
    EXPECT_EQ(got["filename"], m.Files[i].Name);
    std::string data;
    ASSERT_TRUE(absl::Base64Unescape(got["data"].get<std::string>(), &data));
    EXPECT_TRUE(data == m.Files[i].Data) << m.Files[i].Name;
  }
}

// GCC 12 at -O3 (the tablet's build) takes the strings of this table, destroyed on a path that an
// exception could take, for uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// A file's name comes from outside: it is always read back as the one name it was, however
// long, foreign or hostile, and never adds a header or a part.
TEST(AttachmentNames, ReadBackAsGiven) {
  std::string japanese = "\u65e5\u672c\u8a9e";
  japanese.append(80, 'x').append(".pdf");
  const std::pair<std::string, std::string> cases[] = {
      {"plain.pdf", "plain.pdf"},
      {"with \"quotes\" and \\.pdf", "with \"quotes\" and \\.pdf"},
      {"\u00c5rsm\u00f8te \u2014 \u00e9t\u00e9 \u0141\u00f3d\u017a.pdf",
       "\u00c5rsm\u00f8te \u2014 \u00e9t\u00e9 \u0141\u00f3d\u017a.pdf"},
      {std::string(300, 'n') + ".pdf", std::string(300, 'n') + ".pdf"},
      {japanese, japanese},
      {"a.pdf\r\nBcc: evil@example.net\r\n\r\n--x", "a.pdf Bcc: evil@example.net --x"},
  };
  for (const auto& [name, want] : cases) {
    Message m{.From = "me@example.org", .To = "ann@example.net", .Subject = "Fwd: x", .Body = "hi"};
    m.Files = {{name, "application/pdf", "%PDF-1.4 tiny"}};
    const auto r = ReadBack(Build(m, absl::Now(), absl::UTCTimeZone()));
    ASSERT_TRUE(r.is_object()) << name;
    EXPECT_EQ(r["defects"].size(), 0u) << name << r["defects"].dump();
    ASSERT_EQ(r["files"].size(), 1u) << name;
    EXPECT_EQ(r["files"][0]["filename"], want);
    EXPECT_EQ(HeaderOf(r, "Bcc"), "(none)");
  }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// A new message answers nothing and may go to several people: each is a recipient of the
// envelope and all stand in one To header; its foreign letters are encoded as a reply's are.
TEST_F(SendTest, ANewMessageToTwoPeopleReachesBothAndReadsBack) {
  Message m{.From = testkit::kSMTPUser,
            .To = "ann@example.net, bj\xC3\xB6rn@example.org",
            .Subject = "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln",
            .Body = "Liebe Anna, lieber Bj\xC3\xB6rn,\nbis Sonntag \xE2\x80\x94 \xC3\xA0 bient\xC3\xB4t!\n"};
  auto st = send(&m);
  ASSERT_TRUE(st) << st.error().text << "\n" << server_->Log();
  ASSERT_TRUE(server_->WaitForMessages(1));
  const auto got = server_->Messages()[0];
  EXPECT_EQ(got.to, (std::vector<std::string>{"ann@example.net", "bj\xC3\xB6rn@example.org"}));
  const std::string raw = got.data;
  EXPECT_NE(raw.find("Subject: =?utf-8?"), std::string::npos) << raw.substr(0, 600);
  const auto r = ReadBack(raw);
  ASSERT_TRUE(r.is_object());
  EXPECT_EQ(r["defects"].size(), 0u) << r["defects"].dump();
  EXPECT_EQ(HeaderOf(r, "To"), m.To);
  EXPECT_EQ(HeaderOf(r, "Subject"), m.Subject);
  EXPECT_EQ(HeaderOf(r, "In-Reply-To"), "(none)");
  EXPECT_EQ(HeaderOf(r, "References"), "(none)");
  EXPECT_EQ(HeaderNames(r).size(), 9u);
  EXPECT_FALSE(r["multipart"].get<bool>());
  EXPECT_EQ(textOf(r), m.Body + "\n");

  // One recipient that is not a plain address stops the whole message before the server.
  Message bad = m;
  bad.To = "ann@example.net, Bob <bob@example.net>";
  st = send(&bad);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().Is(base::ErrorKind::BadRecipient)) << st.error().text;
  EXPECT_EQ(server_->Messages().size(), 1u);
}

// Whatever a subject or a thread reference holds, the message keeps exactly its own headers.
TEST_F(SendTest, LineBreaksAndForeignLettersNeverAddAHeader) {
  Message m = reply();
  m.Subject = "Re: caf\xC3\xA9\r\nBcc: evil@example.net\n\tX-Evil: 1";
  m.InReplyTo = "<lunch-2@example.net>\r\nBcc: evil@example.net";
  m.References = "<a@example.net>\nX-Evil: 2";
  auto st = send(&m);
  ASSERT_TRUE(st) << st.error().text;
  ASSERT_TRUE(server_->WaitForMessages(1));
  const auto got = server_->Messages()[0];
  EXPECT_EQ(got.to, std::vector<std::string>{"ann@example.net"});
  const auto r = ReadBack(got.data);
  ASSERT_TRUE(r.is_object());
  const std::vector<std::string> want = {"From",
                                         "To",
                                         "Subject",
                                         "Date",
                                         "Message-ID",
                                         "In-Reply-To",
                                         "References",
                                         "MIME-Version",
                                         "X-Mailer",
                                         "Content-Type",
                                         "Content-Transfer-Encoding"};
  EXPECT_EQ(HeaderNames(r), want);
  EXPECT_EQ(HeaderOf(r, "Subject"), "Re: caf\xC3\xA9 Bcc: evil@example.net X-Evil: 1");
  EXPECT_EQ(HeaderOf(r, "In-Reply-To"), "<lunch-2@example.net> Bcc: evil@example.net");
}

// An address is never encoded: one with foreign letters travels as UTF-8 (the server offers
// SMTPUTF8), one with a line break is refused before it reaches the server.
TEST_F(SendTest, AddressesCarryForeignLettersButNoLineBreaks) {
  Message m = reply();
  m.To = "\xC3\xA5nn@example.net";
  auto st = send(&m);
  ASSERT_TRUE(st) << st.error().text;
  ASSERT_TRUE(server_->WaitForMessages(1));
  const auto got = server_->Messages()[0];
  EXPECT_EQ(got.to, std::vector<std::string>{m.To});
  EXPECT_NE(std::find(got.options.begin(), got.options.end(), "SMTPUTF8"), got.options.end());
  const auto r = ReadBack(got.data);
  ASSERT_TRUE(r.is_object());
  EXPECT_EQ(HeaderOf(r, "To"), m.To);
  EXPECT_EQ(HeaderNames(r).size(), 11u);

  Message evil = reply();
  evil.From = std::string(testkit::kSMTPUser) + ">\r\nRCPT TO:<evil@example.net";
  st = send(&evil);
  ASSERT_FALSE(st);
  EXPECT_EQ(server_->Messages().size(), 1u);
}

TEST_F(SendTest, ASignInTestSendsNothing) {
  auto st = send(nullptr);
  ASSERT_TRUE(st) << st.error().text;
  EXPECT_TRUE(server_->Messages().empty());
}

TEST_F(SendTest, AWrongPasswordIsRefusedSignIn) {
  Message m = reply();
  for (const Message* msg :
       {static_cast<const Message*>(&m), static_cast<const Message*>(nullptr)}) {
    auto st = send(msg, "wrong");
    ASSERT_FALSE(st);
    EXPECT_TRUE(st.error().text.starts_with("sign-in refused (535 ")) << st.error().text;
    EXPECT_TRUE(st.error().Is(base::ErrorKind::SignInRefused));
  }
  EXPECT_TRUE(server_->Messages().empty());
}

TEST_F(SendTest, ARecipientTheServerRefusesIsNamed) {
  // As the addressee, and as one of the others of a reply to all: nothing goes to anyone.
  for (bool inCc : {false, true}) {
    Message m = reply();
    if (inCc)
      m.Cc = {"bo@example.net", "refused@example.net"};
    else
      m.To = "refused@example.net";
    auto st = send(&m);
    ASSERT_FALSE(st);
    EXPECT_TRUE(st.error().text.starts_with("the server would not accept refused@example.net (550 "))
        << st.error().text;
    EXPECT_TRUE(st.error().Is(base::ErrorKind::BadRecipient));
  }
  EXPECT_TRUE(server_->Messages().empty());
}

// Each recipient is one plain address (a list of them is separated by commas, see above).
TEST_F(SendTest, OnlyPlainAddressesAreSentTo) {
  for (std::string to : {"Ann <ann@example.net>", "ann@example.net;bob@example.net", "ann.example.net",
                         "ann@example.net\r\nRCPT TO:<evil@example.net>", "ann @example.net"}) {
    for (bool inCc : {false, true}) {
      Message m = reply();
      if (inCc)
        m.Cc = {"bo@example.net", to};
      else
        m.To = to;
      auto st = send(&m);
      ASSERT_FALSE(st) << to;
      EXPECT_EQ(st.error().text, base::Quote(to) + " is not one plain address");
      EXPECT_TRUE(st.error().Is(base::ErrorKind::BadRecipient)) << to;
    }
  }
  EXPECT_TRUE(server_->Messages().empty());
}

TEST_F(SendTest, AnUntrustedServerIsNotSentTo) {
  Message m = reply();
  net::RootPool strangers;
  auto st = Send(base::Context::Background(), {server_->Address()},
                 {server_->User(), server_->Password()}, strangers, &m);
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().text.find("certificate"), std::string::npos) << st.error().text;
  EXPECT_TRUE(server_->Messages().empty());
}

}  // namespace
}  // namespace mailout
