// Deleting in the real program against a real Dovecot: the first check fills the inbox, two
// messages are ticked, DELETE 2 is confirmed, and they leave the inbox for the server's Trash.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "imap/dovecot.h"
#include "imap/imap.h"

namespace e2e {
namespace {

using Strings = std::vector<std::string>;

// The upright Paper Pro: margin, bottom, the inbox rows' top and height, the footer's middle.
constexpr int kM = 100, kW = 1620, kH = 2160, kRowTop = 380, kRowH = 201;
constexpr int kFooterY = kH - 93;

int rowY(int i) { return kRowTop + i * kRowH; }
std::string tapAt(int x, int y) { return "tap " + std::to_string(x) + " " + std::to_string(y); }

// A row's check box: its frame is drawn in selection mode, its inner square when ticked.
bool boxShown(const Picture& p, int row) { return p.at(kM + 32, rowY(row) + 62) < 60; }
bool ticked(const Picture& p, int row) { return p.at(kM + 56, rowY(row) + 62) < 60; }
// Whether anything is drawn in a row's text area.
bool rowDrawn(const Picture& p, int row) {
  for (int y = rowY(row) + 20; y < rowY(row) + kRowH - 20; y += 2)
    for (int x = kM + 120; x < kW - kM; x += 2)
      if (p.at(x, y) < 100) return true;
  return false;
}
// The left end of the red DELETE button on the footer's middle line; kW when there is none.
int redFrom(const Picture& p) {
  for (int x = 0; x < p.w; x++) {
    const uint8_t* c = p.rgb.data() + (static_cast<size_t>(kFooterY) * p.w + x) * 3;
    if (c[0] > 140 && c[1] < 60 && c[2] < 60) return x;
  }
  return kW;
}

std::string subjectOf(const std::string& header) {
  const size_t at = header.find("Subject: ");
  if (at == std::string::npos) return "?";
  return header.substr(at + 9, header.find('\r', at) - at - 9);
}

class Deleting : public ::testing::Test {
 protected:
  Strings onServer(const imap::Account& a, const std::string& mailbox) {
    auto [res, err] =
        imap::Fetch(base::Context::Background(), a, dv.Roots(), mailbox, 50, [](uint32_t) { return false; });
    EXPECT_TRUE(err) << err.error().text;
    Strings out;
    for (const imap::Fetched& f : res.Msgs) out.push_back(subjectOf(f.Header));
    return out;
  }

  imaptest::Dovecot dv;
  Rig rig;
};

TEST_F(Deleting, TwoTickedMessagesGoToTheTrash) {
  ASSERT_EQ(dv.Failure(), "");
  const imap::Account acc = dv.Account("user1");
  ASSERT_TRUE(imaptest::Create(dv, acc, {"Trash"}));
  ASSERT_TRUE(imaptest::Put(dv, acc, "INBOX",
                            {{imaptest::Message("m1")}, {imaptest::Message("m2")},
                             {imaptest::Message("m3")}, {imaptest::Message("m4")}}));
  {
    std::ofstream f(rig.dir + "/accounts.txt");
    f << "Home | " << acc.Host << " | " << acc.User << " | " << acc.Pass << "\n";
  }
  // The program trusts the test server's CA as it would a system root.
  setenv("SSL_CERT_FILE", dv.CAFile().c_str(), 1);

  ASSERT_TRUE(rig.startSimulator());
  rig.startProgram();
  ASSERT_EQ(rig.cmd("wait-connect"), "ok");
  // The empty cache is stale: the first check brings four messages, newest first.
  ASSERT_TRUE(rig.until([](const Picture& p) { return rowDrawn(p, 3) && !rowDrawn(p, 4); }))
      << rig.report() << dv.Log();
  rig.settle();

  ASSERT_EQ(rig.cmd(tapAt(kM + 300, kFooterY)), "ok");  // SELECT
  ASSERT_TRUE(rig.until([](const Picture& p) { return boxShown(p, 0) && boxShown(p, 3); }));
  rig.settle();
  ASSERT_EQ(rig.cmd(tapAt(700, rowY(0) + 100)), "ok");  // m4
  ASSERT_EQ(rig.cmd(tapAt(700, rowY(2) + 100)), "ok");  // m2
  auto two = rig.until([](const Picture& p) { return ticked(p, 0) && ticked(p, 2); });
  ASSERT_TRUE(two);
  EXPECT_FALSE(ticked(*two, 1) || ticked(*two, 3));
  rig.settle();
  const int deleteFrom = redFrom(*two);
  ASSERT_LT(deleteFrom, kW);

  // The first tap asks for a second one: the button grows to say so.
  ASSERT_EQ(rig.cmd(tapAt(kW - kM - 20, kFooterY)), "ok");
  ASSERT_TRUE(rig.until([deleteFrom](const Picture& p) { return redFrom(p) < deleteFrom; }));
  rig.settle();
  EXPECT_EQ(onServer(acc, "INBOX").size(), 4u);
  ASSERT_EQ(rig.cmd(tapAt(kW - kM - 20, kFooterY)), "ok");

  // Done: selection is over and two messages are left.
  auto after = rig.until([](const Picture& p) { return !boxShown(p, 0) && rowDrawn(p, 1) && !rowDrawn(p, 2); });
  ASSERT_TRUE(after) << rig.stderrText();
  EXPECT_EQ(onServer(acc, "INBOX"), (Strings{"m3", "m1"}));
  EXPECT_EQ(onServer(acc, "Trash"), (Strings{"m4", "m2"}));
  const std::string cache = readAll(rig.dir + "/mail.json");
  EXPECT_NE(cache.find(R"("Subject":"m3")"), std::string::npos);
  EXPECT_EQ(cache.find(R"("Subject":"m4")"), std::string::npos);
  EXPECT_EQ(cache.find(R"("Subject":"m2")"), std::string::npos);

  ASSERT_EQ(rig.cmd("tap 1130 127"), "ok");  // EXIT
  EXPECT_EQ(rig.exitStatus(), 0);
}

}  // namespace
}  // namespace e2e
