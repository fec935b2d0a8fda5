// Which DNS servers to ask, from MAIL_DNS, the built-in public resolvers and resolv.conf.
#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "base/files.h"
#include "base/text.h"
#include "dnsfix/dnsfix.h"

namespace dnsfix {

namespace {

// Google's and Cloudflare's public resolvers, asked when the user names none.
constexpr const char* kBuiltIn[] = {"8.8.8.8:53", "1.1.1.1:53"};

// resolv.conf is a few lines; anything far larger is not one.
constexpr size_t kResolvConfLimit = 1 << 20;

void addNew(std::vector<std::string>& list, std::string s) {
  if (!s.empty() && std::find(list.begin(), list.end(), s) == list.end())
    list.push_back(std::move(s));
}

}  // namespace

std::string withPort(std::string_view s) {
  if (s.empty()) return {};
  if (net::SplitHostPort(s)) return std::string(s);
  if (s.find(':') == std::string_view::npos) return std::string(s) + ":53";
  // An IPv6 address already in brackets only lacks its port.
  if (s.front() == '[' && s.back() == ']') return std::string(s) + ":53";
  std::string out = "[";  // appended, not "[" + ...: GCC 12 reports a false -Wrestrict there
  out += s;
  out += "]:53";
  return out;
}

std::vector<std::string> systemServers(const std::string& resolvConf) {
  std::vector<std::string> out;
  auto text = base::ReadFile(resolvConf, kResolvConfLimit);
  if (!text) return out;
  std::istringstream in(*text);
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find_first_of("#;"));
    std::istringstream words(line);
    std::string first, second;
    if (!(words >> first) || first != "nameserver" || !(words >> second)) continue;
    std::string s = withPort(second);
    if (!s.empty()) out.push_back(std::move(s));
  }
  return out;
}

std::vector<std::string> servers(const std::string& resolvConf) {
  const char* env = std::getenv("MAIL_DNS");
  std::string_view mailDNS = base::TrimSpace(env ? env : "");
  if (base::EqualFold(mailDNS, "system")) return {};
  std::vector<std::string> list;
  if (!mailDNS.empty()) {
    size_t start = 0;
    for (;;) {
      size_t comma = mailDNS.find(',', start);
      std::string s = withPort(base::TrimSpace(mailDNS.substr(start, comma - start)));
      if (!s.empty()) list.push_back(std::move(s));
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
  } else {
    list.assign(std::begin(kBuiltIn), std::end(kBuiltIn));
  }
  for (auto& s : systemServers(resolvConf)) addNew(list, std::move(s));
  return list;
}

}  // namespace dnsfix
