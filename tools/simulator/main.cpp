// simulator: plays AppLoad's qtfb display server on a desktop. It serves the panel on a local web
// page and takes commands on standard input, one a line, answering each with one line that starts
// with "ok" or "err":
//   tap X Y | swipe X0 Y0 X1 Y1 | pen X,Y X,Y ... | fingers N [X Y [SPREAD]] | down X Y | up X Y
//   rotate R | wait-connect [MS] | wait-update [MS] | save FILE.png | requests | clear
//   format | page-version | page-pens | close | sigterm | quit
// Positions are in the panel as it is held, as on the page.
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

#include "access.h"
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

int formInt(const sim::HttpRequest& r, const std::string& k) {
  auto it = r.form.find(k);
  return it == r.form.end() ? 0 : std::atoi(it->second.c_str());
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

const sim::HttpResponse kOK{200, "text/plain", "ok\n"};
const sim::HttpResponse kNotFound{404, "text/plain",
                                  "not found: open the address the simulator printed at start\n"};

// penPart sends one part of a stroke as the page draws it: "down" at its first point, "move"
// for the points since the last part, "up" at its last point.
sim::HttpResponse penPart(sim::Sim& s, const sim::HttpRequest& r) {
  auto k = r.form.find("k");
  auto p = r.form.find("pts");
  if (k == r.form.end() || p == r.form.end()) return {400, "text/plain", "pen needs k and pts\n"};
  int kind = k->second == "down" ? sim::kPenDown
             : k->second == "up" ? sim::kPenUp
             : k->second == "move" ? sim::kPenMove
                                   : 0;
  if (kind == 0) return {400, "text/plain", "k is down, move or up\n"};
  std::string pts = p->second;
  for (char& c : pts) c = c == ';' ? ' ' : c;
  std::istringstream in(pts);
  for (auto [x, y] : parsePoints(in)) s.Touch(kind, x, y);
  s.PagePen();
  return kOK;
}

// act performs one of the page's actions (POST only).
sim::HttpResponse act(sim::Sim& s, const std::string& what, const sim::HttpRequest& r) {
  if (what == "tap") s.Tap(formInt(r, "x"), formInt(r, "y"));
  else if (what == "swipe")
    s.Swipe(formInt(r, "x0"), formInt(r, "y0"), formInt(r, "x1"), formInt(r, "y1"));
  else if (what == "pen") return penPart(s, r);
  else if (what == "fingers") s.Fingers(std::clamp(formInt(r, "n"), 1, 10), 400, 900, 60);
  else if (what == "rotate") s.Rotate(formInt(r, "r"));
  else if (what == "close") s.CloseConnection();
  else if (what == "sigterm") s.Sigterm();
  else if (what == "showed") s.PageShowed(static_cast<uint64_t>(formInt(r, "v")));
  else return kNotFound;
  return kOK;
}

sim::HttpResponse serve(sim::Sim& s, const sim::Access& access, const sim::HttpRequest& r) {
  if (!access.HostOK(r.host)) return {403, "text/plain", "not this machine's address\n"};
  std::string prefix = access.Prefix();
  if (!r.path.starts_with(prefix)) return kNotFound;
  std::string what = r.path.substr(prefix.size());
  if (r.method == "GET" || r.method == "HEAD") {
    if (what.empty()) return {200, "text/html; charset=utf-8", sim::kPage};
    if (what == "frame.png") return {200, "image/png", s.PNG()};
    if (what == "state") return {200, "application/json", s.StateJSON()};
    return {405, "text/plain", "actions are taken by POST only\n"};
  }
  if (r.method != "POST") return {405, "text/plain", "GET or POST only\n"};
  if (!access.OriginOK(r.origin)) return {403, "text/plain", "not the page's own origin\n"};
  return act(s, what, r);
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
  } else if (cmd == "page-pens") {
    return "ok " + std::to_string(s.PagePens());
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
  // The port is known only once bound (-port 0), and the handler needs it to check Host: the
  // handler reads access under a lock that is held until it is set.
  std::mutex accessMu;
  sim::Access access;
  std::unique_lock hold(accessMu);
  auto http = sim::HttpServer::Listen(o.port, [&](const sim::HttpRequest& r) {
    std::lock_guard lock(accessMu);
    return serve(*s, access, r);
  });
  if (!http) {
    std::fprintf(stderr, "simulator: cannot listen on 127.0.0.1:%d\n", o.port);
    return 1;
  }
  access = sim::Access::Make(http->Port());
  hold.unlock();
  if (access.token.empty()) {
    std::fprintf(stderr, "simulator: no random source for the page's token\n");
    return 1;
  }
  std::printf("page http://127.0.0.1:%d%s\n", http->Port(), access.Prefix().c_str());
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
