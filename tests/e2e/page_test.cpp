// The simulator's page: who may use it (its address's token, the Host, actions by POST only,
// checked with plain HTTP requests), and in headless Chromium that it loads, shows the program's
// first frame, and a tap made on the page at EXIT's position ends the program.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "e2e/harness.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// The page's address, taken apart: http://127.0.0.1:PORT/TOKEN/
struct Address {
  int port = 0;
  std::string prefix;  // "/TOKEN/"
};
Address parse(const std::string& url) {
  const std::string scheme = "http://127.0.0.1:";
  if (!url.starts_with(scheme)) return {};
  size_t slash = url.find('/', scheme.size());
  if (slash == std::string::npos) return {};
  return {std::stoi(url.substr(scheme.size(), slash - scheme.size())), url.substr(slash)};
}

// request sends one raw HTTP request to the page's port and returns the whole answer.
std::string request(int port, const std::string& raw) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string out;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      send(fd, raw.data(), raw.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(raw.size())) {
    char buf[4096];
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

int statusOf(const std::string& answer) {
  return answer.starts_with("HTTP/1.1 ") ? std::atoi(answer.c_str() + 9) : -1;
}

TEST(Page, OnlyItsOwnAddressAndHostServeItAndActionsArePostOnly) {
  Rig rig;
  ASSERT_TRUE(rig.startSimulator());
  const Address page = parse(rig.pageURL);
  ASSERT_GT(page.port, 0) << rig.pageURL;
  ASSERT_EQ(page.prefix.size(), 34u) << "a token of 32 hex digits: " << rig.pageURL;
  const std::string self = "127.0.0.1:" + std::to_string(page.port);
  const std::string other = "/0123456789abcdef0123456789abcdef/";
  auto get = [&](const std::string& path, const std::string& host) {
    return request(page.port, "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
  };
  auto post = [&](const std::string& path, const std::string& origin, const std::string& body) {
    return request(page.port, "POST " + path + " HTTP/1.1\r\nHost: " + self + "\r\n" + origin +
                                  "Content-Type: application/x-www-form-urlencoded\r\n"
                                  "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  };
  const std::string ownOrigin = "Origin: http://" + self + "\r\n";
  struct Case {
    const char* name;
    std::string answer;
    int want;
  } cases[] = {
      {"the page at its address", get(page.prefix, self), 200},
      {"its state, named localhost", get(page.prefix + "state", "localhost:" + std::to_string(page.port)), 200},
      {"the bare address", get("/", self), 404},
      {"another token", get(other + "state", self), 404},
      {"another host name (DNS rebinding)", get(page.prefix + "frame.png", "attacker.example:" + std::to_string(page.port)), 403},
      {"an action by POST from the page", post(page.prefix + "rotate", ownOrigin, "r=2"), 200},
      {"an action by GET", get(page.prefix + "rotate?r=1", self), 405},
      {"an action from another origin", post(page.prefix + "rotate", "Origin: http://attacker.example\r\n", "r=1"), 403},
      {"an action with another token", post(other + "rotate", ownOrigin, "r=3"), 404},
  };
  for (const Case& c : cases) EXPECT_EQ(statusOf(c.answer), c.want) << c.name << ":\n" << c.answer;
  // The refused actions after the accepted one changed nothing.
  EXPECT_NE(get(page.prefix + "state", self).find("\"rotation\":2,"), std::string::npos);
}

TEST(Page, ShowsTheFirstFrameAndAClickOnExitEndsTheProgram) {
  if (chromium().empty()) GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
  Rig rig;
  ASSERT_TRUE(rig.startSimulator());
  rig.startProgram();
  ASSERT_EQ(rig.cmd("wait-connect"), "ok");
  ASSERT_TRUE(rig.cmd("wait-update").starts_with("ok"));

  // The page taps by itself (click=x,y) once it shows a frame from the program.
  ASSERT_TRUE(rig.startBrowser(rig.pageURL + "?click=1130,127"));
  int status = rig.exitStatus(120s);
  std::string shown = rig.cmd("page-version");

  EXPECT_EQ(status, 0) << rig.browserLog();
  EXPECT_NE(rig.stderrText().find(" exit button\n"), std::string::npos) << rig.stderrText();
  // The page reported showing a frame made after the program's first update.
  ASSERT_TRUE(shown.starts_with("ok ")) << shown;
  EXPECT_GE(std::stoi(shown.substr(3)), 1) << shown;
}

}  // namespace
}  // namespace e2e
