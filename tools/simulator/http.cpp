/*
 * Serves HTTP on the loopback address from one background thread. serve waits in poll on the
 * listening socket and an eventfd, and accepts and handles one connection at a time. handle reads
 * the head and body, parses them into a request, calls the handler, and writes a response that
 * closes the connection. The destructor signals the eventfd, then joins the thread before closing
 * both descriptors.
 */
#include "http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/text.h"

namespace sim {

namespace {

// Caps the head and body together. A longer request is dropped without any answer.
constexpr size_t kMaxRequest = 16 * 1024;

// Form decoding: '+' becomes a space, and %XX becomes a byte only when two hex digits follow. So
// "a%2Fb+c" gives "a/b c", while "%zz" stays as written.
std::string decode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && base::HexDigit(s[i + 1]) >= 0 &&
               base::HexDigit(s[i + 2]) >= 0) {
      out += static_cast<char>(base::HexDigit(s[i + 1]) * 16 + base::HexDigit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Pairs are split on '&', then on the first '='. A key without '=' maps to "", and a repeated key
// keeps its last value: "x=1&x=2&y" gives x=2 and y="".
std::map<std::string, std::string> parseQuery(std::string_view q) {
  std::map<std::string, std::string> m;
  while (!q.empty()) {
    size_t amp = q.find('&');
    std::string_view part = q.substr(0, amp);
    size_t eq = part.find('=');
    if (eq == std::string_view::npos)
      m[decode(part)] = "";
    else
      m[decode(part.substr(0, eq))] = decode(part.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    q.remove_prefix(amp + 1);
  }
  return m;
}

void writeAll(int fd, const std::string& s) {
  size_t off = 0;
  while (off < s.size()) {
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. Any other error, or a zero-byte send,
    // abandons the rest silently.
    ssize_t n = send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    off += static_cast<size_t>(n);
  }
}

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    default: return "Error";
  }
}

}  // namespace

std::unique_ptr<HttpServer> HttpServer::Listen(int port, Handler h) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // getsockname reads the bound address back, which is how a port of 0 learns the port the system
  // chose.
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0 || listen(fd, 16) < 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) < 0) {
    close(fd);
    return nullptr;
  }
  std::unique_ptr<HttpServer> s(new HttpServer());
  s->fd_ = fd;
  s->stop_ = eventfd(0, EFD_CLOEXEC);
  s->port_ = ntohs(a.sin_port);
  s->handler_ = std::move(h);
  // The thread holds a raw pointer to the server. The destructor joins the thread before the
  // object is freed.
  s->thread_ = std::thread([p = s.get()] { p->serve(); });
  return s;
}

HttpServer::~HttpServer() {
  // The eventfd write wakes serve's poll and ends its loop. The join must finish before the
  // descriptors are closed.
  uint64_t one = 1;
  (void)!write(stop_, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
  close(fd_);
  close(stop_);
}

void HttpServer::serve() {
  for (;;) {
    pollfd p[2] = {{fd_, POLLIN, 0}, {stop_, POLLIN, 0}};
    if (poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[1].revents) return;
    int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    // These timeouts limit how long one slow client can hold up the only serving thread.
    timeval tv{5, 0};
    setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    handle(c);
    close(c);
  }
}

namespace {

// header returns the value of the named field of the request head, or "" (names case-blind).
std::string header(std::string_view head, std::string_view name) {
  size_t at = head.find("\r\n");
  while (at != std::string_view::npos && at + 2 < head.size()) {
    size_t start = at + 2, end = head.find("\r\n", start);
    std::string_view line = head.substr(start, end == std::string_view::npos ? end : end - start);
    size_t colon = line.find(':');
    if (colon == name.size() && base::EqualFold(line.substr(0, colon), name)) {
      std::string_view v = line.substr(colon + 1);
      while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
      while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
      return std::string(v);
    }
    at = end;
  }
  return "";
}

}  // namespace

void HttpServer::handle(int fd) {
  std::string in;
  char buf[2048];
  size_t headEnd;
  while ((headEnd = in.find("\r\n\r\n")) == std::string::npos) {
    // The size is checked before each read, so the buffer can pass kMaxRequest by up to one read
    // before the request is dropped.
    if (in.size() > kMaxRequest) return;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    in.append(buf, static_cast<size_t>(n));
  }
  std::string head = in.substr(0, headEnd);
  // A missing or unparsable Content-Length counts as no body. Any bytes past want are ignored.
  auto length = base::ParseDecimal<size_t>(header(head, "Content-Length"));
  size_t want = headEnd + 4 + length.value_or(0);
  if (want > kMaxRequest) return;
  while (in.size() < want) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    in.append(buf, static_cast<size_t>(n));
  }
  // Request line: METHOD SP TARGET SP VERSION.
  size_t sp1 = head.find(' ');
  size_t sp2 = sp1 == std::string::npos ? sp1 : head.find(' ', sp1 + 1);
  HttpResponse resp;
  HttpRequest req;
  // Both spaces must lie in the first line. Otherwise the answer is 400 and the handler is not
  // called.
  if (sp2 == std::string::npos || sp2 > head.find("\r\n")) {
    resp = {400, "text/plain", "bad request\n"};
  } else {
    req.method = head.substr(0, sp1);
    std::string target = head.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t q = target.find('?');
    req.path = decode(target.substr(0, q));
    if (q != std::string::npos) req.query = parseQuery(std::string_view(target).substr(q + 1));
    req.host = header(head, "Host");
    req.origin = header(head, "Origin");
    req.form = parseQuery(std::string_view(in).substr(headEnd + 4, want - headEnd - 4));
    resp = handler_(req);
  }
  std::string out = "HTTP/1.1 " + std::to_string(resp.status) + " " + reason(resp.status) +
                    "\r\nContent-Type: " + resp.type +
                    "\r\nContent-Length: " + std::to_string(resp.body.size()) +
                    "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
  writeAll(fd, out);
  // A HEAD request gets the full Content-Length but no body. A 400 leaves method empty, so its
  // body is sent.
  if (req.method != "HEAD") writeAll(fd, resp.body);
}

}  // namespace sim
