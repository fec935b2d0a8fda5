/*
 * Parses absolute http and https addresses into URL parts and rebuilds the strings a client sends
 * from them. ParseURL lowers scheme and host, fills in a default port and keeps a target that
 * always starts with "/". Address, HostHeader, String and SameOrigin rely on those forms.
 * ResolveURL passes absolute and scheme-relative references back through ParseURL, and otherwise
 * edits a copy of the base's target. EncodeForm orders the pairs and escapes each key and value
 * with QueryEscape.
 */
#include "net/url.h"

#include <algorithm>

#include "base/text.h"

namespace net {

namespace {

// Any scheme but "https" gets "80"; ParseURL admits only http and https, so that covers both.
std::string defaultPort(const std::string& scheme) { return scheme == "https" ? "443" : "80"; }

base::Result<URL> bad(std::string_view text, std::string_view why) {
  // Quotes at most the first 200 characters of the input, so a huge address cannot swell the
  // message.
  return base::Fail("bad address \"" + std::string(text.substr(0, 200)) +
                    "\": " + std::string(why));
}

bool validHostChar(char c) {
  // ':' is allowed here for bracketed IPv6 literals; ParseURL refuses it in a host that was not in
  // brackets.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == ':';
}

// Control bytes and spaces would end up inside the request line.
bool cleanTarget(std::string_view t) {
  return std::none_of(t.begin(), t.end(),
                      [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
}

}  // namespace

std::string URL::Address() const {
  // A host holding ':' is an IPv6 literal and gets its brackets back: "::1" with "8080" gives
  // "[::1]:8080".
  if (host.find(':') != std::string::npos) return "[" + host + "]:" + port;
  return host + ":" + port;
}

std::string URL::HostHeader() const {
  std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  // Compared as text: https with "443" gives "example.com", while http with "443" gives
  // "example.com:443".
  if (port != defaultPort(scheme)) h += ":" + port;
  return h;
}

std::string URL::String() const { return scheme + "://" + HostHeader() + target; }

bool URL::SameOrigin(const URL& o) const {
  return scheme == o.scheme && base::EqualFold(host, o.host) && port == o.port;
}

base::Result<URL> ParseURL(std::string_view text) {
  std::string_view s = base::TrimSpace(text);
  size_t colon = s.find("://");
  if (colon == std::string_view::npos) return bad(text, "not a web address");
  URL u;
  u.scheme = base::Lower(s.substr(0, colon));
  if (u.scheme != "http" && u.scheme != "https") {
    return bad(text, "only http and https are supported");
  }
  s.remove_prefix(colon + 3);
  size_t end = s.find_first_of("/?#");
  std::string_view authority = s.substr(0, end);
  std::string_view rest = end == std::string_view::npos ? "" : s.substr(end);
  if (authority.find('@') != std::string_view::npos) {
    return bad(text, "names and passwords in the address are not supported");
  }
  std::string_view host = authority, port;
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return bad(text, "missing ']'");
    host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return bad(text, "unexpected text after ']'");
      port = after.substr(1);
    }
  } else if (size_t c = authority.rfind(':'); c != std::string_view::npos) {
    // The last ':' splits off the port: "h:8080" gives "h" and "8080", and "h:" leaves an empty
    // port that gets the default below.
    host = authority.substr(0, c);
    port = authority.substr(c + 1);
  }
  if (host.empty()) return bad(text, "no host");
  if (!std::all_of(host.begin(), host.end(), validHostChar)) return bad(text, "bad host");
  // Only a bracketed host may hold ':'. "a:b:c" reaches here with host "a:b" and is refused.
  if (host.find(':') != std::string_view::npos && authority[0] != '[') {
    return bad(text, "bad host");
  }
  u.host = base::Lower(host);
  if (port.empty()) {
    u.port = defaultPort(u.scheme);
  } else {
    auto p = base::ParseDecimal<uint16_t>(port);
    if (!p || *p == 0) return bad(text, "bad port");
    // The parsed number is printed back, so the port is stored in plain decimal form for the text
    // comparisons in HostHeader and SameOrigin.
    u.port = std::to_string(*p);
  }
  rest = rest.substr(0, rest.find('#'));
  if (!cleanTarget(rest)) return bad(text, "spaces or control characters");
  // Reserved and appended, not "/" + ...: GCC 12 reports a false -Wrestrict for that at -O3.
  std::string target;
  target.reserve(rest.size() + 1);
  if (rest.empty() || rest[0] != '/') target.push_back('/');
  target.append(rest);
  u.target = std::move(target);
  return u;
}

base::Result<URL> ResolveURL(const URL& base, std::string_view ref) {
  ref = base::TrimSpace(ref);
  if (ref.find("://") != std::string_view::npos && ref.find("://") < ref.find_first_of("/?#")) {
    return ParseURL(ref);
  }
  if (size_t c = ref.find(':'); c != std::string_view::npos && c < ref.find_first_of("/?#")) {
    // "mailto:", "javascript:", "ftp:" and the like: nothing the client may follow.
    return bad(ref, "only http and https are supported");
  }
  if (ref.starts_with("//")) return ParseURL(base.scheme + ":" + std::string(ref));
  ref = ref.substr(0, ref.find('#'));
  if (!cleanTarget(ref)) return bad(ref, "spaces or control characters");
  URL u = base;
  // A reference that was only a fragment, or nothing at all, names the base page itself.
  if (ref.empty()) return u;
  if (ref[0] == '/') {
    u.target = std::string(ref);
  } else if (ref[0] == '?') {
    // A query replaces the base's query and keeps its path: base "/a/b?x" with "?y" gives
    // "/a/b?y".
    u.target = base.target.substr(0, base.target.find('?')) + std::string(ref);
  } else {
    std::string path = base.target.substr(0, base.target.find('?'));
    // A relative path replaces the last segment: base "/a/b?x" with "c" gives "/a/c".
    u.target = path.substr(0, path.rfind('/') + 1) + std::string(ref);
  }
  return u;
}

std::string QueryEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '*') {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += "0123456789ABCDEF"[c >> 4];
      out += "0123456789ABCDEF"[c & 15];
    }
  }
  return out;
}

std::string EncodeForm(const Form& form) {
  // Keys sorted, values of one key in the order given. The position breaks ties instead of
  // std::stable_sort, whose temporary buffer clang 19 flags as deprecated in libstdc++ 12.
  std::vector<size_t> order(form.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorting indices and breaking ties by position keeps equal keys in their given order:
  // ("b","1"), ("a","2"), ("b","3") gives "a=2&b=1&b=3".
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (form[a].first != form[b].first) return form[a].first < form[b].first;
    return a < b;
  });
  std::string out;
  for (size_t i : order) {
    if (!out.empty()) out += '&';
    out += QueryEscape(form[i].first) + "=" + QueryEscape(form[i].second);
  }
  return out;
}

}  // namespace net
