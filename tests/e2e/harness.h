// Runs the real program against the simulator: both as child processes in a private temporary
// folder, the simulator driven by its command lines, the program's standard error kept in a file.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct Picture {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  // The grey level (average of red, green and blue) at (x, y).
  int at(int x, int y) const;
};
std::optional<Picture> readPNG(const std::string& path);

// spawn starts a program with extra environment entries; in, out and err, when not -1, become
// its standard input, output and error. Returns the child's id, or -1.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int in,
            int out, int err);
// waitExit waits for a child; its exit status, or -1 on time-out or an abnormal end.
int waitExit(pid_t pid, std::chrono::milliseconds timeout);
std::string readAll(const std::string& path);
// isoTimeAgo is the UTC time that many seconds ago, as the mail cache writes times.
std::string isoTimeAgo(int seconds);
// chromium is the installed Chromium, or "" when there is none.
std::string chromium();

class Rig {
 public:
  Rig();
  ~Rig();

  // startSimulator starts the simulator with extra options; false when it did not come up.
  bool startSimulator(const std::vector<std::string>& options = {});
  // startProgram starts tolvane with its data folder and extra options.
  void startProgram(const std::vector<std::string>& options = {});
  // cmd sends one command line to the simulator and returns its answer line.
  std::string cmd(const std::string& line, std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // exitStatus waits for the program to end.
  int exitStatus(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  std::string stderrText() const { return readAll(dir + "/stderr.txt"); }
  std::string timingLog() const { return readAll(dir + "/timing.log"); }
  // report says what the program left behind, for a failure message: its standard error, the
  // end of its timing log and the size of its cache.
  std::string report() const;
  std::optional<Picture> frame();
  // startBrowser opens url in headless Chromium, with its profile and log in dir; false when it
  // did not start. The browser ends with the rig.
  bool startBrowser(const std::string& url);
  std::string browserLog() const { return readAll(dir + "/chromium.txt"); }
  // settle lets every update of the last action arrive, so that the next wait sees only new ones.
  void settle();
  // until returns the first frame that satisfies ok, waiting for the program's updates up to
  // timeout. The wait is bounded by time, not by a count of updates: a program that shows
  // progress often (a slow build checking mail) would use up any count early.
  std::optional<Picture> until(const std::function<bool(const Picture&)>& ok,
                               std::chrono::milliseconds timeout = std::chrono::seconds(90));

  std::string dir;
  std::string pageURL;
  pid_t sim = -1, prog = -1, browser = -1;

 private:
  int toSim = -1, fromSim = -1;
  std::string pending;
  bool readLine(std::string* line, std::chrono::milliseconds timeout);
};

}  // namespace e2e
