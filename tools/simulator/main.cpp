// simulator: plays AppLoad's qtfb display server on a desktop. It serves the panel on a local web
// page and takes commands on standard input, one a line, answering each with one line that starts
// with "ok" or "err":
//   tap X Y | swipe X0 Y0 X1 Y1 | pen X,Y X,Y ... | fingers N [X Y [SPREAD]] | down X Y | up X Y
//   rotate R | wait-connect [MS] | wait-update [MS] | save FILE.png | requests | clear
//   format | page-version | close | sigterm | quit
// Positions are in the panel as it is held, as on the page.
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "http.h"
#include "page.h"
#include "sim.h"

namespace {

using namespace std::chrono_literals;

struct Options {
  std::string socket = "/tmp/qtfb.sock";
  int port = 8377;
  uint64_t shmSize = 0;
  size_t initBytes = 32;
  bool script = false;
  int rotateAtConnect = -1;
};

void usage() {
  std::fprintf(stderr,
               "usage: simulator [-socket PATH] [-port N] [-script] [-shm-size BYTES] "
               "[-init-bytes N]\n"
               "  -socket     the display server's socket (default /tmp/qtfb.sock)\n"
               "  -port       the page's port on 127.0.0.1; 0 picks a free one (default 8377)\n"
               "  -script     end when standard input ends (for tests)\n"
               "  -shm-size   frame-buffer bytes instead of the panel's size (for tests)\n"
               "  -init-bytes bytes of the initialize answer (for tests; 32 is right)\n"
               "  -rotate-at-connect R  send rotation R right after the initialize answer\n");
}

bool parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "-script") {
      o->script = true;
    } else if (a == "-socket" && value(&v)) {
      o->socket = v;
    } else if (a == "-port" && value(&v)) {
      o->port = std::atoi(v.c_str());
    } else if (a == "-shm-size" && value(&v)) {
      o->shmSize = std::strtoull(v.c_str(), nullptr, 10);
    } else if (a == "-rotate-at-connect" && value(&v)) {
      o->rotateAtConnect = std::atoi(v.c_str());
    } else if (a == "-init-bytes" && value(&v)) {
      o->initBytes = std::strtoul(v.c_str(), nullptr, 10);
    } else {
      return false;
    }
  }
  return true;
}

int queryInt(const sim::HttpRequest& r, const std::string& k) {
  auto it = r.query.find(k);
  return it == r.query.end() ? 0 : std::atoi(it->second.c_str());
}

std::vector<std::pair<int, int>> parsePoints(std::istream& in) {
  std::vector<std::pair<int, int>> pts;
  std::string tok;
  while (in >> tok) {
    int x, y;
    if (std::sscanf(tok.c_str(), "%d,%d", &x, &y) == 2) pts.emplace_back(x, y);
  }
  return pts;
}

sim::HttpResponse serve(sim::Sim& s, const sim::HttpRequest& r) {
  if (r.path == "/") return {200, "text/html; charset=utf-8", sim::kPage};
  if (r.path == "/frame.png") return {200, "image/png", s.PNG()};
  if (r.path == "/state") return {200, "application/json", s.StateJSON()};
  if (r.path == "/tap") s.Tap(queryInt(r, "x"), queryInt(r, "y"));
  else if (r.path == "/swipe")
    s.Swipe(queryInt(r, "x0"), queryInt(r, "y0"), queryInt(r, "x1"), queryInt(r, "y1"));
  else if (r.path == "/pen") {
    std::string pts = r.query.count("pts") ? r.query.at("pts") : "";
    for (char& c : pts) c = c == ';' ? ' ' : c;
    std::istringstream in(pts);
    s.Pen(parsePoints(in));
  } else if (r.path == "/fingers") s.Fingers(std::clamp(queryInt(r, "n"), 1, 10), 400, 900, 60);
  else if (r.path == "/rotate") s.Rotate(queryInt(r, "r"));
  else if (r.path == "/close") s.CloseConnection();
  else if (r.path == "/sigterm") s.Sigterm();
  else if (r.path == "/showed") s.PageShowed(static_cast<uint64_t>(queryInt(r, "v")));
  else return {404, "text/plain", "not found\n"};
  return {200, "text/plain", "ok\n"};
}

std::string command(sim::Sim& s, const std::string& line, bool* quit) {
  std::istringstream in(line);
  std::string cmd;
  in >> cmd;
  int a = 0, b = 0, c = 0, d = 0;
  if (cmd == "tap" && in >> a >> b) {
    s.Tap(a, b);
  } else if (cmd == "swipe" && in >> a >> b >> c >> d) {
    s.Swipe(a, b, c, d);
  } else if (cmd == "pen") {
    auto pts = parsePoints(in);
    if (pts.empty()) return "err pen needs points";
    s.Pen(pts);
  } else if (cmd == "fingers" && in >> a) {
    if (!(in >> b >> c)) b = 400, c = 900;
    if (!(in >> d)) d = 60;
    s.Fingers(a, b, c, d);
  } else if ((cmd == "down" || cmd == "up") && in >> a >> b) {
    s.Touch(cmd == "down" ? sim::kTouchDown : sim::kTouchUp, a, b);
  } else if (cmd == "rotate" && in >> a) {
    s.Rotate(a);
  } else if (cmd == "wait-connect") {
    if (!(in >> a)) a = 20000;
    if (!s.WaitConnected(std::chrono::milliseconds(a))) return "err not connected";
  } else if (cmd == "wait-update") {
    if (!(in >> a)) a = 20000;
    int n = s.WaitUpdate(std::chrono::milliseconds(a));
    if (n < 0) return "err no update";
    return "ok " + std::to_string(n);
  } else if (cmd == "save") {
    std::string path;
    if (!(in >> path)) return "err save needs a file";
    std::string png = s.PNG();
    std::ofstream f(path, std::ios::binary);
    if (!f.write(png.data(), static_cast<std::streamsize>(png.size()))) return "err cannot write";
  } else if (cmd == "requests") {
    return "ok " + s.RequestsText();
  } else if (cmd == "clear") {
    s.ClearRequests();
  } else if (cmd == "format") {
    return "ok " + std::to_string(s.Format());
  } else if (cmd == "page-version") {
    return "ok " + std::to_string(s.PageVersion());
  } else if (cmd == "close") {
    s.CloseConnection();
  } else if (cmd == "sigterm") {
    if (!s.Sigterm()) return "err no program";
  } else if (cmd == "quit") {
    *quit = true;
  } else {
    return "err unknown command: " + line;
  }
  return "ok";
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  // SIGINT and SIGTERM are taken by sigwait below (blocked before any thread starts, so every
  // thread inherits the mask), letting the servers remove their socket and frame buffer.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  Options o;
  if (!parse(argc, argv, &o)) {
    usage();
    return 2;
  }
  qtfb::ServerOptions so;
  so.path = o.socket;
  so.shmSize = o.shmSize;
  so.initResponseBytes = o.initBytes;
  so.rotateAtConnect = o.rotateAtConnect;
  std::string err;
  auto s = sim::Sim::Start(so, &err);
  if (!s) {
    std::fprintf(stderr, "simulator: %s\n", err.c_str());
    return 1;
  }
  auto http = sim::HttpServer::Listen(o.port, [&](const sim::HttpRequest& r) { return serve(*s, r); });
  if (!http) {
    std::fprintf(stderr, "simulator: cannot listen on 127.0.0.1:%d\n", o.port);
    return 1;
  }
  std::printf("page http://127.0.0.1:%d/\n", http->Port());
  std::fflush(stdout);

  std::string line;
  bool quit = false;
  while (!quit && std::getline(std::cin, line)) {
    if (line.empty()) continue;
    std::printf("%s\n", command(*s, line, &quit).c_str());
    std::fflush(stdout);
  }
  if (!quit && !o.script) {
    int sig = 0;
    sigwait(&stop, &sig);  // serve the page until interrupted
  }
  return 0;
}
