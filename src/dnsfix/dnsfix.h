// The program's own name resolver: every lookup asks a fixed list of DNS servers in turn (the
// user's MAIL_DNS, two public resolvers, then the system's), so a tablet whose resolver settings
// point at nothing reachable still finds its mail servers.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/net.h"

namespace dnsfix {

inline constexpr const char* kResolvConf = "/etc/resolv.conf";
inline constexpr const char* kHosts = "/etc/hosts";

// The DNS servers to ask, each "host:port", in order; empty when MAIL_DNS is "system".
std::vector<std::string> servers(const std::string& resolvConf = kResolvConf);

// The "nameserver" lines of a resolv.conf file, each through withPort; none when it is unreadable.
std::vector<std::string> systemServers(const std::string& resolvConf = kResolvConf);

// Adds port 53 where a server has none: "1.1.1.1" → "1.1.1.1:53", "::1" → "[::1]:53".
std::string withPort(std::string_view s);

struct Options {
  // How long one server has to answer before the next is asked.
  std::chrono::milliseconds perServer{5000};
  // Names listed here resolve without asking any server.
  std::string hostsPath = kHosts;
  // Successive lookups start at successive servers; the process shares one counter.
  std::shared_ptr<std::atomic<uint64_t>> counter;
};

// A resolver that asks servers in turn, starting one server further on at each lookup, and
// reports the first server's error when none answers.
net::Resolver NewResolver(std::vector<std::string> servers, Options opts = {});

// Makes every lookup of the program go through servers(); changes nothing when that is empty.
void Install(const std::string& resolvConf = kResolvConf);

}  // namespace dnsfix
