// Web addresses as the HTTP client needs them: the parts of an absolute http or https URL, the
// target of a redirect resolved against the page that sent it, and form encoding for POSTs.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace net {

struct URL {
  std::string scheme;  // "http" or "https", lower case
  std::string host;    // a name or an address, without brackets
  std::string port;    // given or the scheme's default
  std::string target;  // path and query, at least "/"; the fragment is dropped

  // "host:port" for dialling.
  std::string Address() const;
  // The Host header: the port only when it is not the scheme's default.
  std::string HostHeader() const;
  std::string String() const;
  // Same scheme, host (ignoring case) and port: credentials may go along.
  bool SameOrigin(const URL& o) const;
};

// Parses an absolute http or https URL. Other schemes and credentials inside the URL are refused.
base::Result<URL> ParseURL(std::string_view text);

// The URL that ref (a Location header: absolute, "//host/...", "/path", "?query" or a relative
// path) names when read on the page base.
base::Result<URL> ResolveURL(const URL& base, std::string_view ref);

// application/x-www-form-urlencoded: pairs sorted by key (equal keys keep their order), spaces
// as "+", every byte but letters, digits and "-._*" as %XX.
using Form = std::vector<std::pair<std::string, std::string>>;
std::string EncodeForm(const Form& form);
// One value escaped the same way.
std::string QueryEscape(std::string_view s);

}  // namespace net
