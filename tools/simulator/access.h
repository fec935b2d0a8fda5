// Who may use the simulator's page. It runs the program with the user's real accounts, so a web
// page open elsewhere in the browser must not be able to act on it: the page's address carries a
// token made at each start, which other pages cannot know; the Host must name this machine, so a
// name of theirs that they point at 127.0.0.1 (DNS rebinding) reads nothing; and actions come by
// POST only, from the page's own origin when the browser names one.
#pragma once

#include <string>
#include <string_view>

namespace sim {

struct Access {
  std::string token;  // 32 hex digits
  int port = 0;

  // Make draws a new token from the system's random source; empty when there is none.
  static Access Make(int port);
  // Prefix is the path every address of the page starts with: "/TOKEN/".
  std::string Prefix() const { return "/" + token + "/"; }
  bool HostOK(std::string_view host) const;
  // OriginOK accepts the page's own origin, or none (a request that is not from a page).
  bool OriginOK(std::string_view origin) const;
};

}  // namespace sim
