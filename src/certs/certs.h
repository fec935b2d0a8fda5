// The program's trusted root certificates: the system's own plus a built-in copy of the Mozilla
// roots, so a tablet whose root store is missing or thin still verifies its servers.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/net.h"

namespace certs {

// The root pool, built on first use (once, whichever thread comes first) and shared afterwards.
const net::RootPool& Pool();

// Makes Pool() the trust of every HTTPS request that brings no roots of its own, without building
// it: start-up stays fast, and the first request builds it.
void Install();

// The built-in bundle: PEM blocks, each after its name and a line of "=".
std::string_view Bundle();

// Where the system keeps its roots: SSL_CERT_FILE and SSL_CERT_DIR (a ":"-separated list) when
// set, as OpenSSL reads them, otherwise the usual places of Linux systems.
struct SystemRoots {
  std::vector<std::string> files;  // the first one that holds certificates is used
  std::vector<std::string> dirs;   // hashed folders ("<hash>.0"), all used
};
SystemRoots systemRoots();

// A new pool of the system's roots found at where, plus the built-in bundle.
std::unique_ptr<net::RootPool> buildPool(const SystemRoots& where);

}  // namespace certs
