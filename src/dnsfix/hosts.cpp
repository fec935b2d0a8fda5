#include "dnsfix/hosts.h"

#include <arpa/inet.h>

#include <algorithm>
#include <sstream>

#include "base/files.h"

namespace dnsfix {

namespace {

constexpr size_t kHostsLimit = 4 << 20;

bool sameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::vector<std::string> hostsLookup(const std::string& path, const std::string& name) {
  std::vector<std::string> v4, v6;
  auto text = base::ReadFile(path, kHostsLimit);
  if (!text) return {};
  std::string want = name;
  if (!want.empty() && want.back() == '.') want.pop_back();
  std::istringstream in(*text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line.substr(0, line.find('#')));
    std::string addr, alias;
    if (!(words >> addr)) continue;
    unsigned char buf[16];
    bool isV4 = inet_pton(AF_INET, addr.c_str(), buf) == 1;
    if (!isV4 && inet_pton(AF_INET6, addr.c_str(), buf) != 1) continue;
    while (words >> alias) {
      if (!sameName(alias, want)) continue;
      auto& list = isV4 ? v4 : v6;
      if (std::find(list.begin(), list.end(), addr) == list.end()) list.push_back(addr);
      break;
    }
  }
  v4.insert(v4.end(), v6.begin(), v6.end());
  return v4;
}

}  // namespace dnsfix
