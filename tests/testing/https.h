// A local HTTPS server for tests and benchmarks: https_server.py (its header lists the paths it
// answers) on a free loopback port, with a certificate of a test CA of its own for localhost and
// 127.0.0.1. A client trusts it through CA().
#pragma once

#include <memory>
#include <string>

#include "testing/servers.h"
#include "testing/testca.h"

namespace testkit {

class HTTPSServer {
 public:
  // Serves the files of folder under /files/ when one is given.
  explicit HTTPSServer(const std::string& folder = "");
  // Empty when the server runs; otherwise why it does not.
  const std::string& Failure() const { return failure_; }
  const TestCA& CA() const { return ca_; }
  int Port() const { return port_; }
  // The address of path on the server, at host (a name or address its certificate covers).
  std::string URL(const std::string& path, const std::string& host = "127.0.0.1") const;

 private:
  TempDir dir_;
  TestCA ca_;
  int port_ = 0;
  std::unique_ptr<Process> proc_;
  std::string failure_;
};

}  // namespace testkit
