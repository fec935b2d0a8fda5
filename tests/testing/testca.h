// A throw-away certificate authority for tests: makes a root and server certificates (EC P-256,
// fast even under sanitizers) in memory, for any names, addresses and validity window.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace testkit {

struct CertOptions {
  std::vector<std::string> dnsNames = {"localhost"};
  std::vector<std::string> ips = {"127.0.0.1"};
  // Validity relative to now; an expired certificate has both in the past.
  std::chrono::hours notBefore{-1};
  std::chrono::hours notAfter{24 * 30};
};

struct KeyPair {
  std::string certPEM;
  std::string keyPEM;
};

class TestCA {
 public:
  explicit TestCA(std::string commonName = "Penwick Test CA");
  const std::string& CertPEM() const { return root_.certPEM; }
  const std::string& KeyPEM() const { return root_.keyPEM; }

  // A server certificate signed by this CA.
  KeyPair Issue(const CertOptions& opts = {}) const;

  // Writes the CA certificate and a server pair into dir as ca.pem, <name>.crt and <name>.key
  // (for servers that read files, such as Dovecot); returns the three paths.
  struct Files {
    std::string ca, cert, key;
  };
  Files WriteFiles(const std::string& dir, const std::string& name, const KeyPair& kp) const;

 private:
  KeyPair root_;
};

}  // namespace testkit
