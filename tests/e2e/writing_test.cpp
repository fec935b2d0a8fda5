// Passing mail on and answering everyone, in the real program against the demo's Dovecot and SMTP
// servers: a forward carries the message's PDF as it was stored, and a reply to all goes to the
// sender with the others in Cc, the account's own address and the sender's second mention left
// out. The demo's server prints what it received, the attached files with their SHA-256.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <stdlib.h>

#include <filesystem>
#include <thread>

#include "e2e/demo.h"
#include "e2e/harness.h"
#include "e2e/keys.h"
#include "ui/doc.h"
#include "ui/inbox.h"
#include "ui/recipients.h"
#include "ui/reply.h"
#include "ui/ui.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kChoir = "Choir: who brings what on Saturday?";

std::string sha256Hex(const std::string& data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(data.data(), data.size(), md, &n, EVP_sha256(), nullptr) != 1) return "";
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < n; i++) {
    out += hex[md[i] >> 4];
    out += hex[md[i] & 15];
  }
  return out;
}

// The block the demo's server printed for the message with this subject, or "".
std::string messageWith(const std::string& received, const std::string& subject) {
  const size_t at = received.find("\nSubject: " + subject + "\n");
  if (at == std::string::npos) return "";
  const size_t from = received.rfind("=== reply received", at);
  std::string out = received.substr(from, received.find("\n===\n", at) - from);
  // The text comes with the wire's line ends.
  std::erase(out, '\r');
  return out;
}

class Writing : public ::testing::Test {
 protected:
  // The demo on the upright Paper Pro, its check done, the choir's message (the newest, with
  // its PDF stored) open.
  void SetUp() override {
    ui::SetupRot(ui::PaperPro, 0);
    r = ui::NewRenderer();
    ASSERT_NE(demo.port, 0) << "the demo servers did not start";
    setenv("SSL_CERT_FILE", demo.ca.c_str(), 1);
    // Home sends through the program's own setting, as scripts/run.sh sets it.
    setenv("PENWICK_SMTP_SERVER", ("localhost:" + std::to_string(demo.smtp)).c_str(), 1);
    ASSERT_TRUE(rig.startSimulator());
    rig.startProgram();
    ASSERT_EQ(rig.cmd("wait-connect"), "ok");
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    while (readAll(rig.dir + "/mail.json").find("christmas-concert.pdf") == std::string::npos) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << rig.report();
      std::this_thread::sleep_for(100ms);
    }
    rig.settle();
    tap(ui::Rect{700, 440, 701, 441});
  }
  void TearDown() override { unsetenv("PENWICK_SMTP_SERVER"); }

  void tap(const ui::Rect& k) { Tap(rig, k); }
  void key(int layer, const std::string& label) {
    for (const ui::Key& k : r.keysFor(layer, ui::KindReply))
      if (k.Label == label) return tap(k);
    FAIL() << "no key " << label << " in layer " << layer;
  }
  ui::Rect menuRow(int i) { return r.Menu("", std::vector<ui::MenuRow>(4), "").second.Rows[i]; }
  // Types "Ok" on the typed screen, reviews it and sends; the message the server printed.
  std::string typeAndSend(const std::string& subject) {
    key(ui::LayerUpper, "O");
    key(0, "k");
    tap(r.Compose("x", "x", "", 0).Layout.Review);
    tap(r.Confirm({.To = "x", .Subject = "x", .Body = "x"}).second.Send);
    EXPECT_TRUE(demo.waitReceived("\nSubject: " + subject + "\n")) << demo.received() << rig.stderrText();
    return messageWith(demo.received(), subject);
  }

  ui::Renderer r;
  Rig rig;
  DemoServers demo{rig};
};

TEST_F(Writing, ForwardCarriesThePDFAsStored) {
  tap(ui::ForwardButton());
  Type(rig, r, "ola@penwick.example", ui::KindAddress);
  tap(r.Recipients(ui::RecipientView{}).second.Next);
  tap(menuRow(0));  // Type a message
  const std::string m = typeAndSend(std::string("Fwd: ") + kChoir);
  EXPECT_NE(m.find("=== reply received from mira@penwick.example to ola@penwick.example\n"), std::string::npos) << m;
  EXPECT_EQ(m.find("In-Reply-To:"), std::string::npos) << m;
  EXPECT_NE(m.find("\nOk\n\n---------- Forwarded message ----------\n"), std::string::npos) << m;
  EXPECT_NE(m.find("Please answer all of us"), std::string::npos) << m;
  // The file as the program stored it from the server, byte for byte.
  bool found = false;
  for (const auto& e : std::filesystem::directory_iterator(rig.dir + "/files")) {
    const std::string data = readAll(e.path().string());
    const std::string line = "[file christmas-concert.pdf, " + std::to_string(data.size()) + " bytes, sha256 " +
                             sha256Hex(data) + "]";
    found = found || m.find(line) != std::string::npos;
  }
  EXPECT_TRUE(found) << m;
}

TEST_F(Writing, ReplyToAllPutsTheOthersInCc) {
  tap(ui::Geom().REPLY);
  tap(menuRow(3));  // Reply to all
  tap(menuRow(1));  // Type a reply
  const std::string m = typeAndSend(std::string("Re: ") + kChoir);
  EXPECT_NE(m.find("=== reply received from mira@penwick.example to astrid@choir.penwick.example, "
                   "henrik@choir.penwick.example, sofie@choir.penwick.example\n"),
            std::string::npos)
      << m;
  const size_t cc = m.find("\nCc: ");
  ASSERT_NE(cc, std::string::npos) << m;
  const std::string ccLine = m.substr(cc + 5, m.find('\n', cc + 1) - cc - 5);
  EXPECT_NE(ccLine.find("henrik@choir.penwick.example"), std::string::npos) << ccLine;
  EXPECT_NE(ccLine.find("sofie@choir.penwick.example"), std::string::npos) << ccLine;
  EXPECT_EQ(ccLine.find("astrid@"), std::string::npos) << ccLine;
  EXPECT_EQ(ccLine.find("mira@"), std::string::npos) << ccLine;
  EXPECT_NE(m.find("In-Reply-To: <choir-saturday@penwick.example>"), std::string::npos) << m;
}

}  // namespace
}  // namespace e2e
