/*
 * Makes the page's token from 16 random bytes and matches Host and Origin values against the
 * loopback names at this port.
 */
#include "access.h"

#include <sys/random.h>

#include <cstdint>
#include <cstdio>

namespace sim {

Access Access::Make(int port) {
  Access a;
  a.port = port;
  uint8_t bytes[16];
  // A short or failed read leaves the token empty, and the caller must treat that as failure.
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return a;
  for (uint8_t b : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", b);
    a.token += hex;
  }
  return a;
}

bool Access::HostOK(std::string_view host) const {
  std::string p = ":" + std::to_string(port);
  // Only these exact strings pass. With port 8377, "localhost:8377" passes, but "localhost"
  // without the port does not.
  return host == "127.0.0.1" + p || host == "localhost" + p;
}

bool Access::OriginOK(std::string_view origin) const {
  return origin.empty() || (origin.starts_with("http://") && HostOK(origin.substr(7)));
}

}  // namespace sim
