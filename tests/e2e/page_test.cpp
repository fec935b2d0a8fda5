// The simulator's page in headless Chromium: it loads, shows the program's first frame, and a
// tap made on the page at EXIT's position ends the program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "e2e/harness.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

std::string chromium() {
  for (const char* p : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
    if (access(p, X_OK) == 0) return p;
  return "";
}

TEST(Page, ShowsTheFirstFrameAndAClickOnExitEndsTheProgram) {
  std::string browser = chromium();
  if (browser.empty()) GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
  Rig rig;
  ASSERT_TRUE(rig.startSimulator());
  rig.startProgram();
  ASSERT_EQ(rig.cmd("wait-connect"), "ok");
  ASSERT_TRUE(rig.cmd("wait-update").starts_with("ok"));

  // The page taps by itself (click=x,y) once it shows a frame from the program.
  std::string profile = rig.dir + "/chromium";
  std::filesystem::create_directories(profile);
  int log = open((rig.dir + "/chromium.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  pid_t browserPid =
      spawn({browser, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
             "--no-first-run", "--disable-background-networking", "--disable-component-update",
             "--disable-sync", "--remote-debugging-port=0", "--user-data-dir=" + profile,
             rig.pageURL + "?click=1130,127"},
            {}, -1, log, log);
  close(log);
  ASSERT_GT(browserPid, 0);

  int status = rig.exitStatus(120s);
  std::string shown = rig.cmd("page-version");
  kill(-browserPid, SIGKILL);
  kill(browserPid, SIGKILL);
  waitpid(browserPid, nullptr, 0);

  EXPECT_EQ(status, 0) << readAll(rig.dir + "/chromium.txt");
  EXPECT_NE(rig.stderrText().find(" exit button\n"), std::string::npos) << rig.stderrText();
  // The page reported showing a frame made after the program's first update.
  ASSERT_TRUE(shown.starts_with("ok ")) << shown;
  EXPECT_GE(std::stoi(shown.substr(3)), 1) << shown;
}

}  // namespace
}  // namespace e2e
