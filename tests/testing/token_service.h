// A local OAuth token service for the Microsoft sign-in's tests: token_service.py over HTTPS
// with a certificate of its own test CA. How each sign-in goes is chosen by the client ID (the
// script's header lists them).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "testing/servers.h"

namespace testkit {

class TokenService {
 public:
  // Listens on ip:port (a free port when 0) with a certificate for names and ip.
  explicit TokenService(const std::string& ip = "127.0.0.1", int port = 0,
                        const std::vector<std::string>& names = {"localhost"});
  // The base address the clients are given, like the real service's consumer endpoint.
  std::string Authority() const;
  // The service's own address, for /approve, /introspect, /revoke and /stats.
  std::string Base() const;
  const TestCA& CA() const { return ca_; }
  int Port() const { return port_; }
  bool Running() { return proc_ && proc_->Running(); }

 private:
  TempDir dir_;
  TestCA ca_;
  std::string ip_;
  int port_ = 0;
  std::unique_ptr<Process> proc_;
};

}  // namespace testkit
