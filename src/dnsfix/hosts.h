// Names the hosts file lists resolve without DNS, as with any resolver ("localhost").
#pragma once

#include <string>
#include <vector>

namespace dnsfix {

// The addresses the hosts file at path gives name (compared ignoring case), IPv4 first; none
// when the file is unreadable or does not list it.
std::vector<std::string> hostsLookup(const std::string& path, const std::string& name);

}  // namespace dnsfix
