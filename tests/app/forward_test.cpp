// Passing a message on: FORWARD, the recipients, the text on the reply's screens above the
// message's summary, and its stored PDF attached as it was stored.
#include <gtest/gtest.h>

#include <absl/strings/escaping.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/recipients.h"
#include "harness.h"
#include "mailout/readback.h"
#include "sent_reply.h"
#include "testing/servers.h"
#include "ui/doc.h"
#include "ui/reply.h"

namespace app {
namespace {

// Bytes no text encoding passes unharmed: every byte value, NULs and bare CRs included.
std::string pdfBytes(size_t n) {
  std::string data = "%PDF-1.4\n";
  for (size_t i = 0; data.size() < n; ++i) data += static_cast<char>((i * 131 + i / 7) & 0xFF);
  return data;
}

class Forward : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::SetupRot(ui::PaperPro, 0);
    Config cfg = testConfig(dir.Path());
    cfg.Accounts = {imap::Account{.Name = "Home", .Host = "imap.gmail.com", .User = "me@gmail.com"}};
    cfg.Deliver = recordSent(sentMu, out);
    a = New(&d, cfg);
    std::filesystem::create_directories(dir.File("files"));
    Msg m;
    m.UID = 7;
    m.From = "Ann Lee";
    m.Addr = "ann@example.org";
    m.Subject = "Rota";
    m.MsgID = "<m1@example.org>";
    m.To = {"me@gmail.com"};
    m.Date = absl::FromUnixSeconds(1772571900);  // Tue, Mar 3, 2026 at 9:05 PM UTC
    m.Blocks = {{.Text = "The rota is attached."}};
    m.Files = {{"R\xC3\xB6ta M\xC3\xA4rz.pdf", dir.File("files/a.pdf")}};
    m.HasBody = true;
    box& b = a->st.Boxes[boxKey("me@gmail.com", "")];
    b.Validity = 3;
    b.Msgs = {m};
    absl::MutexLock l(&a->mu);
    a->open(0);
  }
  void TearDown() override { a->waitTasks(); }
  void tap(const ui::Rect& r) { a->Tap(base::Context::Background(), (r.X0 + r.X1) / 2, (r.Y0 + r.Y1) / 2); }
  void press(const std::string& label) {
    for (const ui::Key& k : a->rp.kbLay.Keys) {
      if (k.Label != label) continue;
      tap(k);
      return;
    }
    FAIL() << "no key " << label;
  }
  Mode mode() {
    absl::MutexLock l(&a->mu);
    return a->mode();
  }
  void store(const std::string& bytes) {
    std::ofstream(dir.File("files/a.pdf"), std::ios::binary) << bytes;
  }
  // FORWARD, the sender chosen among the suggestions, the typed way, a word, REVIEW and SEND.
  void forward() {
    ASSERT_TRUE(a->doc && a->doc->Forward);
    tap(ui::ForwardButton());
    ASSERT_EQ(mode(), Mode::To);
    tap(ShownRecipients(*a).Layout.Rows[0]);  // ann@example.org, the sender
    tap(ShownRecipients(*a).Layout.Next);
    ASSERT_EQ(mode(), Mode::Reply);
    ASSERT_EQ(a->menuLay.Rows.size(), 2u);  // typed or handwritten: no ready-made answers
    tap(a->menuLay.Rows[0]);
    ASSERT_EQ(mode(), Mode::Type);
    for (const char* k : {"F", "y", "i"}) press(k);
    tap(a->rp.kbLay.Review);
    ASSERT_EQ(mode(), Mode::Confirm);
    tap(a->rp.cfLay.Send);
    a->waitTasks();
  }

  testkit::TempDir dir;
  fakeDisplay d;
  std::unique_ptr<App> a;
  std::mutex sentMu;
  std::vector<sentReply> out;
};

TEST_F(Forward, CarriesTheTextTheSummaryAndThePDFByteForByte) {
  const std::string pdf = pdfBytes(200'000);
  store(pdf);
  forward();
  std::lock_guard l(sentMu);
  ASSERT_EQ(out.size(), 1u) << a->rp.err;
  EXPECT_EQ(out[0].To, "ann@example.org");
  EXPECT_EQ(out[0].Subject, "Fwd: Rota");
  EXPECT_EQ(out[0].InReplyTo, "");
  const auto r = mailouttest::ReadBack(out[0].Bytes);
  ASSERT_TRUE(r.is_object());
  EXPECT_EQ(r["defects"].size(), 0u) << r["defects"].dump();
  // Python keeps the wire's CRLF line ends.
  EXPECT_EQ(r["text"],
            "Fyi\r\n\r\n---------- Forwarded message ----------\r\nFrom: Ann Lee <ann@example.org>\r\n"
            "Date: Tue, Mar 3, 2026 at 9:05 PM\r\nSubject: Rota\r\nTo: me@gmail.com\r\n\r\n"
            "The rota is attached.\r\n");
  ASSERT_EQ(r["files"].size(), 1u);
  EXPECT_EQ(r["files"][0]["type"], "application/pdf");
  EXPECT_EQ(r["files"][0]["filename"], "R\xC3\xB6ta M\xC3\xA4rz.pdf");
  std::string data;
  ASSERT_TRUE(absl::Base64Unescape(r["files"][0]["data"].get<std::string>(), &data));
  EXPECT_TRUE(data == pdf);
  // A forward answers nothing: the message is not marked as replied to.
  absl::MutexLock la(&a->mu);
  EXPECT_TRUE(a->rp.sent);
  EXPECT_TRUE(ui::zeroTime(a->currentBox()->Msgs[0].Replied));
}

TEST_F(Forward, FilesOverTwentyMegabytesAreRefusedInWordsAndNothingIsKept) {
  // A sparse file: its size counts, and nothing of it need be read to refuse it.
  store("%PDF-1.4\n");
  std::filesystem::resize_file(dir.File("files/a.pdf"), 20'000'001);
  forward();
  absl::MutexLock la(&a->mu);
  EXPECT_FALSE(a->rp.busy);
  EXPECT_FALSE(a->rp.sent);
  EXPECT_NE(a->rp.err.find("20.1 MB, more than the 20 MB"), std::string::npos) << a->rp.err;
  EXPECT_TRUE(a->outbox.empty());
  std::lock_guard l(sentMu);
  EXPECT_TRUE(out.empty());
}

TEST_F(Forward, BackFromTheRecipientsReturnsToTheMessageAndReplyStartsAfresh) {
  tap(ui::ForwardButton());
  ASSERT_EQ(mode(), Mode::To);
  tap(ui::Geom().BACK);
  ASSERT_EQ(mode(), Mode::Msg);
  tap(ui::ForwardButton());
  tap(ShownRecipients(*a).Layout.Rows[0]);
  tap(ShownRecipients(*a).Layout.Next);
  a->MultiTap();  // left half-done
  ASSERT_EQ(mode(), Mode::Msg);
  tap(ui::Geom().REPLY);
  ASSERT_EQ(mode(), Mode::Reply);
  EXPECT_EQ(a->rp.kind, Draft::Reply);
  EXPECT_EQ(a->menuLay.Rows.size(), 3u);  // the reply's own ways again
}

}  // namespace
}  // namespace app
