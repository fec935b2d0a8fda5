/*
 * Runs token_service.py as a child process serving HTTPS and blocks until it accepts TCP
 * connections. The constructor issues a certificate from its own test CA for the given names and
 * address, writes the files into its temporary directory, starts python3 with the certificate,
 * key, address and port, then polls; Base and Authority only format the chosen address.
 */
#include "testing/token_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace testkit {

namespace {

bool accepts(const std::string& ip, int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, ip.c_str(), &a.sin_addr) != 1) return false;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

}  // namespace

TokenService::TokenService(const std::string& ip, int port, const std::vector<std::string>& names)
    : ip_(ip), port_(port ? port : FreePort()) {
  auto files = ca_.WriteFiles(dir_.Path(), "tokens", ca_.Issue(CertOptions{.dnsNames = names, .ips = {ip}}));
  proc_ = std::make_unique<Process>(
      std::vector<std::string>{"python3", PENWICK_SOURCE_DIR "/tests/testing/token_service.py",
                               files.cert, files.key, ip, std::to_string(port_)},
      dir_.File("service.log"));
  // Up to 400 tries 50 ms apart, about 20 seconds; the check after the loop decides whether to
  // throw.
  for (int i = 0; i < 400 && !accepts(ip, port_); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!accepts(ip, port_)) throw std::runtime_error("the token service did not start on " + ip);
}

std::string TokenService::Base() const { return "https://" + ip_ + ":" + std::to_string(port_); }

std::string TokenService::Authority() const { return Base() + "/consumers/oauth2/v2.0"; }

}  // namespace testkit
