/*
 * Starts the test HTTPS server: a certificate from its own CA is written into a temporary folder,
 * the server script runs with it on a free port, and construction waits until that port accepts
 * TCP.
 */
#include "testing/https.h"

#include <vector>

namespace testkit {

HTTPSServer::HTTPSServer(const std::string& folder) : port_(FreePort()) {
  const auto files = ca_.WriteFiles(dir_.Path(), "web", ca_.Issue());
  std::vector<std::string> argv = {"python3", PENWICK_SOURCE_DIR "/tests/testing/https_server.py", files.cert,
                                   files.key, std::to_string(port_)};
  if (!folder.empty()) argv.push_back(folder);
  proc_ = std::make_unique<Process>(argv, dir_.File("server.log"));
  // A start failure is recorded, not thrown; callers check Failure() first.
  if (!WaitForTCP(port_)) failure_ = "the HTTPS server did not start on port " + std::to_string(port_);
}

std::string HTTPSServer::URL(const std::string& path, const std::string& host) const {
  return "https://" + host + ":" + std::to_string(port_) + path;
}

}  // namespace testkit
