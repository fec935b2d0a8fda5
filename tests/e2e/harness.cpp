/*
 * Runs each case in a private temporary folder named from the process id and a random number, with
 * the simulator and the program as children whose output lands in files there. startSimulator
 * joins the simulator's standard input and output to two pipes; cmd writes one command line and
 * readLine cuts the answer from a buffer kept across calls, and frame, settle and until are built
 * on cmd. Until startSimulator has set the pipes, cmd answers "err write". The destructor kills
 * the children still running, closes the pipes and removes the folder.
 */
#include "e2e/harness.h"

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

// The parent's environment, copied into every child ahead of the entries spawn is given.
extern char** environ;

namespace e2e {

using namespace std::chrono_literals;

// Points off the picture give -1, below every grey level. Pixels are row by row, three bytes each:
// (2, 1) in a 10-wide picture starts at byte (1*10+2)*3 = 36.
int Picture::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= w || y >= h) return -1;
  const uint8_t* p = rgb.data() + (static_cast<size_t>(y) * w + x) * 3;
  return (p[0] + p[1] + p[2]) / 3;
}

// The format is set after begin_read so that finish_read converts any source to three bytes a
// pixel, and PNG_IMAGE_SIZE sizes the buffer for that format.
std::optional<Picture> readPNG(const std::string& path) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return std::nullopt;
  img.format = PNG_FORMAT_RGB;
  Picture p;
  p.w = static_cast<int>(img.width);
  p.h = static_cast<int>(img.height);
  p.rgb.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, p.rgb.data(), 0, nullptr)) {
    png_image_free(&img);
    return std::nullopt;
  }
  return p;
}

// A failed fork's -1 is returned as it is.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int in,
            int out, int err) {
  std::vector<std::string> envs;
  for (char** e = environ; *e; e++) envs.emplace_back(*e);
  for (const auto& e : env) envs.push_back(e);
  // Everything the child needs is built before fork: after it only exec-safe calls follow.
  std::vector<char*> a, en;
  for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (const auto& s : envs) en.push_back(const_cast<char*>(s.c_str()));
  en.push_back(nullptr);
  pid_t pid = fork();
  if (pid != 0) return pid;
  setsid();  // its own process group, so that a browser goes with all its helpers
  if (in >= 0) dup2(in, 0);
  if (out >= 0) dup2(out, 1);
  if (err >= 0) dup2(err, 2);
  // _exit rather than exit keeps the child from running the test process's exit handlers and
  // flushing its copied stdio buffers when execve fails.
  execve(a[0], a.data(), en.data());
  _exit(127);
}

// Polls every 20 ms; an end by a signal, a pid that is no child of ours or one already reaped also
// give -1.
int waitExit(pid_t pid, std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int st = 0;
    pid_t r = waitpid(pid, &st, WNOHANG);
    if (r == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    if (r < 0 || std::chrono::steady_clock::now() > until) return -1;
    std::this_thread::sleep_for(20ms);
  }
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string isoTimeAgo(int seconds) {
  std::time_t t = std::time(nullptr) - seconds;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char out[32];
  std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return out;
}

// The first of the two paths that is executable.
std::string chromium() {
  for (const char* p : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
    if (access(p, X_OK) == 0) return p;
  return "";
}

Rig::Rig() {
  // One generator for every rig of the process, so two rigs made in one process get different
  // folders.
  static std::mt19937 rng(std::random_device{}());
  dir = (std::filesystem::temp_directory_path() /
         ("penwick_e2e_" + std::to_string(getpid()) + "_" + std::to_string(rng())))
            .string();
  std::filesystem::create_directories(dir);
}

Rig::~Rig() {
  if (browser > 0) {
    // A negative pid signals the whole process group that setsid made in spawn; waitpid then reaps
    // the browser itself.
    kill(-browser, SIGKILL);  // with all its helpers
    kill(browser, SIGKILL);
    waitpid(browser, nullptr, 0);
  }
  for (pid_t p : {prog, sim}) {
    // WNOHANG returning 0 means the child still runs; a child that already ended is reaped by this
    // same call and not killed.
    if (p > 0 && waitpid(p, nullptr, WNOHANG) == 0) {
      kill(p, SIGKILL);
      waitpid(p, nullptr, 0);
    }
  }
  if (toSim >= 0) close(toSim);
  if (fromSim >= 0) close(fromSim);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

bool Rig::startSimulator(const std::vector<std::string>& options) {
  int in[2], out[2];
  // O_CLOEXEC keeps these pipe ends out of the program and the browser; dup2's copies in the
  // simulator do not carry the flag.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return false;
  std::vector<std::string> argv = {SIMULATOR_BIN, "-script", "-port", "0", "-socket",
                                   dir + "/qtfb.sock"};
  argv.insert(argv.end(), options.begin(), options.end());
  int err = open((dir + "/simulator.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  sim = spawn(argv, {}, in[0], out[1], err);
  close(err);
  close(in[0]);
  close(out[1]);
  toSim = in[1];
  fromSim = out[0];
  std::string first;
  // The simulator's first line must be "page " and its page's address; nothing else waits for it
  // to come up.
  if (!readLine(&first, 30s) || !first.starts_with("page ")) return false;
  pageURL = first.substr(5);
  return true;
}

void Rig::startProgram(const std::vector<std::string>& options) {
  // QTFB_KEY falls between 100000 and 100000 + 999999999.
  static std::mt19937 rng(std::random_device{}());
  // PENWICK_E2E_PROGRAM runs another build of the program instead, given as words split at
  // spaces, the first a full path: the tablet's build under its emulator
  // ("/usr/bin/qemu-aarch64-static /.../build-arm64/src/cmd/tolvane/tolvane").
  std::vector<std::string> argv;
  // Split at whitespace with no quoting, so no word may hold a space.
  if (const char* other = getenv("PENWICK_E2E_PROGRAM"); other && *other) {
    std::istringstream words(other);
    for (std::string w; words >> w;) argv.push_back(w);
  } else {
    argv.push_back(TOLVANE_BIN);
  }
  argv.insert(argv.end(), {"-data", dir});
  argv.insert(argv.end(), options.begin(), options.end());
  int err = open((dir + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  prog = spawn(argv,
               {"PENWICK_QTFB_SOCKET=" + dir + "/qtfb.sock",
                // Every server of these tests is on loopback, the demo's picture server too.
                "PENWICK_LOCAL_PICTURES=1",
                "QTFB_KEY=" + std::to_string(100000 + rng() % 1000000000)},
               null, null, err);
  close(err);
  close(null);
}

// Bytes after the first newline stay in pending for the next call. A poll that times out or is
// interrupted loops back to check the deadline; end of file or a read error gives false.
bool Rig::readLine(std::string* line, std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    size_t nl = pending.find('\n');
    if (nl != std::string::npos) {
      *line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      return true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fromSim, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    ssize_t n = read(fromSim, buf, sizeof buf);
    if (n <= 0) return false;
    pending.append(buf, static_cast<size_t>(n));
  }
}

// Failures come back as answer text, so a case's comparison with "ok" fails on them instead of
// stopping the test.
std::string Rig::cmd(const std::string& line, std::chrono::milliseconds timeout) {
  std::string l = line + "\n";
  if (write(toSim, l.data(), l.size()) != static_cast<ssize_t>(l.size())) return "err write";
  std::string answer;
  if (!readLine(&answer, timeout)) return "err no answer";
  return answer;
}

int Rig::exitStatus(std::chrono::milliseconds timeout) {
  int st = waitExit(prog, timeout);
  // prog is cleared only once the child is reaped, so the destructor still kills a program that
  // did not end in time.
  if (st != -1) prog = -1;
  return st;
}

std::optional<Picture> Rig::frame() {
  std::string path = dir + "/frame.png";
  // The same file is overwritten on every call.
  if (cmd("save " + path) != "ok") return std::nullopt;
  return readPNG(path);
}

bool Rig::startBrowser(const std::string& url) {
  std::string profile = dir + "/chromium";
  std::filesystem::create_directories(profile);
  int log = open((dir + "/chromium.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  browser = spawn({chromium(), "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                   "--no-first-run", "--disable-background-networking",
                   "--disable-component-update", "--disable-sync", "--remote-debugging-port=0",
                   "--user-data-dir=" + profile, url},
                  {}, -1, log, log);
  close(log);
  return browser > 0;
}

void Rig::settle() {
  // Repeats until a "wait-update 400" answers anything but ok.
  while (cmd("wait-update 400").starts_with("ok")) {
  }
}

std::string Rig::report() const {
  std::string timing = timingLog();
  // Only the last 3000 bytes, marked with "...".
  if (timing.size() > 3000) timing = "..." + timing.substr(timing.size() - 3000);
  std::error_code ec;
  // The cache's size, or "none" when it cannot be read.
  const auto cache = std::filesystem::file_size(dir + "/mail.json", ec);
  return "standard error:\n" + stderrText() + "\ntiming log:\n" + timing +
         "\nmail.json: " + (ec ? std::string("none") : std::to_string(cache) + " bytes") + "\n";
}

std::optional<Picture> Rig::until(const std::function<bool(const Picture&)>& ok,
                                  std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The current frame is checked before any wait, so one that already matches comes back at once
    // and at least one frame is always tried. A wait-update that times out just loops to the next
    // check.
    auto p = frame();
    if (p && ok(*p)) return p;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    cmd("wait-update 1000");
  }
}

}  // namespace e2e
