/*
 * Answers a name from a hosts file by scanning it line by line, so that names like localhost
 * resolve without any DNS server.
 */
#include "dnsfix/hosts.h"

#include <algorithm>
#include <sstream>

#include "base/files.h"
#include "base/text.h"

namespace dnsfix {

namespace {

constexpr size_t kHostsLimit = 4 << 20;

}  // namespace

std::vector<std::string> hostsLookup(const std::string& path, const std::string& name) {
  std::vector<std::string> v4, v6;
  auto text = base::ReadFile(path, kHostsLimit);
  if (!text) return {};
  std::string want = name;
  // A trailing dot marks an absolute name, so "localhost." matches localhost.
  if (!want.empty() && want.back() == '.') want.pop_back();
  std::istringstream in(*text);
  std::string line;
  while (std::getline(in, line)) {
    // Everything from '#' on is a comment; a line holding only a comment yields no address and is
    // skipped.
    std::istringstream words(line.substr(0, line.find('#')));
    std::string addr, alias;
    if (!(words >> addr)) continue;
    if (!base::IsIPAddress(addr)) continue;
    const bool isV4 = addr.find(':') == std::string::npos;  // every IPv6 text has a colon
    while (words >> alias) {
      if (!base::EqualFold(alias, want)) continue;
      auto& list = isV4 ? v4 : v6;
      if (std::find(list.begin(), list.end(), addr) == list.end()) list.push_back(addr);
      // One matching alias is enough for this line.
      break;
    }
  }
  v4.insert(v4.end(), v6.begin(), v6.end());
  return v4;
}

}  // namespace dnsfix
