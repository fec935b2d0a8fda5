// The real program against the scripted simulator: what the user sees on the panel, what the
// display server is asked, how the program ends and what it logs.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <regex>
#include <thread>

#include "e2e/harness.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// The EXIT button's centre on each layout, in the panel as held (buffer pixels on the Paper Pro;
// the Move's buffer is scaled down to its panel by 954/1192 and 1696/2120).
constexpr int kExitX = 1130, kExitY = 127;          // Paper Pro upright: EXIT is (1040, 84, 1220, 170)
constexpr int kExitLandX = 1670, kExitLandY = 127;  // Paper Pro landscape: (1580, 84, 1760, 170)

const std::regex kStamp(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");

bool logged(const std::string& err, const std::string& line) {
  std::regex re(R"((^|\n)\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )" + line + "\n");
  return std::regex_search(err, re);
}

// The inbox's top bar on the Paper Pro: EXIT's black 4 px frame with white inside, the masthead's
// black letters, and the white page below. x0 is EXIT's left edge.
void expectInboxTopBar(const Picture& p, int x0) {
  EXPECT_LT(p.at(x0 + 1, 127), 40) << "EXIT frame";
  EXPECT_GT(p.at(x0 + 10, 95), 215) << "inside EXIT";
  EXPECT_GT(p.at(x0 - 20, 127), 215) << "left of EXIT";
  int dark = 0;
  for (int x = 96; x < 500; x++)
    for (int y = 80; y < 160; y += 4) dark += p.at(x, y) < 60;
  EXPECT_GT(dark, 500) << "masthead";
  EXPECT_GT(p.at(p.w / 2, p.h - 300), 215) << "page";
}

// expectRequests waits until the simulator recorded exactly want (a request may trail the update
// that wait-update saw).
void expectRequests(Rig& rig, const std::string& want) {
  std::string got;
  for (int i = 0; i < 300; i++) {
    got = rig.cmd("requests");
    if (got == "ok " + want) return;
    std::this_thread::sleep_for(100ms);
  }
  ADD_FAILURE() << "requests: " << got << ", want " << want;
}

class E2E : public ::testing::Test {
 protected:
  void start(const std::vector<std::string>& simOptions = {},
             const std::vector<std::string>& progOptions = {}) {
    ASSERT_TRUE(rig.startSimulator(simOptions));
    rig.startProgram(progOptions);
  }
  Rig rig;
};

TEST_F(E2E, FirstFrameIsOneFullUpdateOfTheInboxAndExitEndsTheProgram) {
  start();
  ASSERT_EQ(rig.cmd("wait-connect"), "ok");
  ASSERT_TRUE(rig.cmd("wait-update").starts_with("ok"));
  expectRequests(rig, "mode:4 full");
  auto p = rig.frame();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->w, 1620);
  EXPECT_EQ(p->h, 2160);
  expectInboxTopBar(*p, 1040);

  std::string timing = rig.timingLog();
  EXPECT_TRUE(timing.starts_with(
      "tolvane timing log, fastmode=2 navmode=4\n"
      "device: reMarkable Paper Pro (model "))
      << timing;
  EXPECT_NE(timing.find(", -device auto), panel 1620x2160\n"), std::string::npos) << timing;

  // Nothing of this changes the screen or ends the program: an empty spot, and two, three and
  // four fingers on EXIT (a multi-finger tap is no tap). The rotation after them is the marker.
  ASSERT_EQ(rig.cmd("clear"), "ok");
  ASSERT_EQ(rig.cmd("tap 800 1500"), "ok");
  for (int n : {2, 3, 4}) ASSERT_EQ(rig.cmd("fingers " + std::to_string(n) + " 1130 127 0"), "ok");
  ASSERT_EQ(rig.cmd("rotate 0"), "ok");  // the rotation already held: nothing either
  ASSERT_EQ(rig.cmd("rotate 2"), "ok");
  ASSERT_TRUE(rig.cmd("wait-update").starts_with("ok"));
  expectRequests(rig, "full deep");
  ASSERT_EQ(rig.cmd("rotate 0"), "ok");
  ASSERT_TRUE(rig.cmd("wait-update").starts_with("ok"));

  ASSERT_EQ(rig.cmd("tap " + std::to_string(kExitX) + " " + std::to_string(kExitY)), "ok");
  EXPECT_EQ(rig.exitStatus(), 0);
  std::string err = rig.stderrText();
  EXPECT_TRUE(logged(err, "exit button")) << err;
  EXPECT_TRUE(std::regex_search(err, kStamp)) << err;
}

TEST_F(E2E, AccountsBesideTheDataShowAsTabs) {
  {
    std::ofstream f(rig.dir + "/accounts.txt");
    f << "# a comment\nWork | imap.example.org | me@example.org | secret\n";
  }
  start();
  ASSERT_EQ(rig.cmd("wait-connect"), "ok");
  ASSERT_TRUE(rig.cmd("wait-update").starts_with("ok"));
  auto p = rig.frame();
  ASSERT_TRUE(p);
  // The one account's tab is selected: a black button at the left margin under the rule, where
  // the screen without accounts is white.
  EXPECT_LT(p->at(106, 290), 40);
  EXPECT_LT(p->at(106, 350), 40);
  rig.cmd("close");
  EXPECT_EQ(rig.exitStatus(), 0);
}

TEST_F(E2E, TheServerEndingTheConnectionOrSigtermEndCleanly) {
  for (std::string how : {"close", "sigterm"}) {
    Rig r;
    ASSERT_TRUE(r.startSimulator());
    r.startProgram();
    ASSERT_EQ(r.cmd("wait-connect"), "ok");
    ASSERT_TRUE(r.cmd("wait-update").starts_with("ok"));
    ASSERT_EQ(r.cmd(how), "ok");
    EXPECT_EQ(r.exitStatus(), 0) << how;
    std::string err = r.stderrText();
    EXPECT_TRUE(logged(err, "terminated by AppLoad")) << how << ": " << err;
  }
}

TEST_F(E2E, AShortInitializeAnswerIsFatal) {
  start({"-init-bytes", "31"});
  EXPECT_EQ(rig.exitStatus(), 1);
  std::string err = rig.stderrText();
  EXPECT_TRUE(std::regex_search(err, std::regex(R"(\d{2}:\d{2}:\d{2} qtfb: recv init response \(n=31\): )")))
      << err;
}

TEST_F(E2E, AFrameBufferTooSmallForThePanelIsFatal) {
  start({"-shm-size", "100000"});
  EXPECT_EQ(rig.exitStatus(), 1);
  std::string err = rig.stderrText();
  EXPECT_TRUE(logged(err,
                     "qtfb: shm is 100000 bytes, need 6998400 for the reMarkable Paper Pro panel "
                     "— try -device pro or -device move"))
      << err;
}

TEST_F(E2E, BadOptionsAndHelp) {
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {{{"-nosuch"}, 2}, {{"-keep", "x"}, 2}, {{"-h"}, 0}, {{"-help"}, 0}};
  for (const auto& c : cases) {
    Rig r;
    r.startProgram(c.args);
    EXPECT_EQ(r.exitStatus(), c.status) << c.args[0];
    std::string err = r.stderrText();
    EXPECT_NE(err.find("newest messages kept per account"), std::string::npos) << err;
    EXPECT_NE(err.find("-msclient string"), std::string::npos) << err;
  }
}

TEST_F(E2E, AnUnknownTimeZoneIsLoggedAndTheProgramStarts) {
  start({}, {"-tz", "Mars/Olympus_Mons"});
  ASSERT_EQ(rig.cmd("wait-connect"), "ok");
  ASSERT_TRUE(rig.cmd("wait-update").starts_with("ok"));
  EXPECT_TRUE(logged(rig.stderrText(),
                     "bad -tz \"Mars/Olympus_Mons\": unknown time zone Mars/Olympus_Mons"))
      << rig.stderrText();
  ASSERT_EQ(rig.cmd("sigterm"), "ok");
  EXPECT_EQ(rig.exitStatus(), 0);
}

TEST_F(E2E, TheMoveConnectsWithItsFormatAndShowsItsScaledLayout) {
  start({}, {"-device", "move"});
  ASSERT_EQ(rig.cmd("wait-connect"), "ok");
  ASSERT_TRUE(rig.cmd("wait-update").starts_with("ok"));
  EXPECT_EQ(rig.cmd("format"), "ok 6");
  auto p = rig.frame();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->w, 954);
  EXPECT_EQ(p->h, 1696);
  // The Move's EXIT is (652, 84, 832, 170) in its 1192 x 2120 buffer: its left frame falls on
  // panel columns 521 to 524, its middle row on panel row 101.
  EXPECT_LT(p->at(523, 101), 80);
  EXPECT_GT(p->at(535, 80), 200);
  EXPECT_TRUE(rig.timingLog().find("device: reMarkable Paper Pro Move (model \"set by -device\", "
                                   "-device move), panel 954x1696\n") != std::string::npos)
      << rig.timingLog();
  // EXIT on the Move, at its panel position.
  ASSERT_EQ(rig.cmd("tap 593 101"), "ok");
  EXPECT_EQ(rig.exitStatus(), 0);
}

TEST_F(E2E, ARotationHeldAtConnectionLaysOutTheFirstFrame) {
  start({"-rotate-at-connect", "1"});
  ASSERT_EQ(rig.cmd("wait-connect"), "ok");
  ASSERT_TRUE(rig.cmd("wait-update").starts_with("ok"));
  expectRequests(rig, "mode:4 full");
  auto p = rig.frame();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->w, 2160);
  EXPECT_EQ(p->h, 1620);
  expectInboxTopBar(*p, 1580);
  EXPECT_NE(rig.timingLog().find(" held: rotation 1\n"), std::string::npos) << rig.timingLog();
  ASSERT_EQ(rig.cmd("tap " + std::to_string(kExitLandX) + " " + std::to_string(kExitLandY)), "ok");
  EXPECT_EQ(rig.exitStatus(), 0);
}

TEST_F(E2E, ALaterRotationRedrawsAndAsksForADeepRefresh) {
  start();
  ASSERT_EQ(rig.cmd("wait-connect"), "ok");
  ASSERT_TRUE(rig.cmd("wait-update").starts_with("ok"));
  ASSERT_EQ(rig.cmd("clear"), "ok");
  ASSERT_EQ(rig.cmd("rotate 1"), "ok");
  ASSERT_TRUE(rig.cmd("wait-update").starts_with("ok"));
  expectRequests(rig, "full deep");
  auto p = rig.frame();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->w, 2160);
  expectInboxTopBar(*p, 1580);
  EXPECT_NE(rig.timingLog().find(" turned: rotation 1\n"), std::string::npos);
  EXPECT_EQ(rig.timingLog().find("held: rotation"), std::string::npos);
  ASSERT_EQ(rig.cmd("sigterm"), "ok");
  EXPECT_EQ(rig.exitStatus(), 0);
}

}  // namespace
}  // namespace e2e
