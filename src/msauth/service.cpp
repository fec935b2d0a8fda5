// One request to the token service and the reading of its JSON answer.
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "msauth/msauth.h"

namespace msauth {

namespace {

// The token service's answers are a few hundred bytes; anything near this is not one.
constexpr size_t kMaxAnswer = 1 << 20;

using json = nlohmann::json;

// A string member: absent or null stays empty, any other type makes the answer unreadable.
bool readString(const json& obj, const char* key, std::string& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// An integer member, the same way; a fraction or a number beyond 64 bits is no integer.
bool readInt(const json& obj, const char* key, int64_t& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  if (it->is_number_unsigned()) {
    if (it->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return false;
    out = static_cast<int64_t>(it->get<uint64_t>());
    return true;
  }
  if (!it->is_number_integer()) return false;
  out = it->get<int64_t>();
  return true;
}

}  // namespace

base::Error NotSignedIn() { return base::Error{"not signed in", base::ErrorKind::NotSignedIn}; }

base::Error CannotSend() {
  return base::Error{"sign in again to send replies: on the accounts screen, tap the account",
                     base::ErrorKind::NotSignedIn};
}

bool Token::CanSend() const {
  std::string_view rest = Scope;
  while (!rest.empty()) {
    size_t sp = rest.find(' ');
    if (rest.substr(0, sp) == kSendPermission) return true;
    if (sp == std::string_view::npos) break;
    rest.remove_prefix(sp + 1);
  }
  return false;
}

std::string Failed::Text() const {
  // The description often carries a trace identifier and a time on further lines; the user
  // needs only the first.
  size_t cut = Desc.find_first_of("\r\n");
  std::string_view first = Desc;
  if (cut != std::string::npos && cut > 0) first = first.substr(0, cut);
  return Code + ": " + std::string(first);
}

std::optional<reply> parseReply(std::string_view body) {
  json j = json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return std::nullopt;
  reply r;
  bool ok = readString(j, "device_code", r.device_code) && readString(j, "user_code", r.user_code) &&
            readString(j, "verification_uri", r.verification_uri) &&
            readInt(j, "expires_in", r.expires_in) && readInt(j, "interval", r.interval) &&
            readString(j, "access_token", r.access_token) &&
            readString(j, "refresh_token", r.refresh_token) && readString(j, "error", r.error) &&
            readString(j, "error_description", r.error_description) &&
            readString(j, "scope", r.scope);
  if (!ok) return std::nullopt;
  return r;
}

Client::answer Client::post(const base::Context& ctx, std::string_view path, net::Form form) const {
  form.emplace_back("client_id", ClientID);
  std::string url = Authority.empty() ? std::string(kAuthority) : Authority;
  url += path;
  const net::Client http =
      HTTP ? *HTTP : net::Client(net::ClientOptions{.timeout = absl::ToChronoSeconds(kTimeLimit)});
  auto resp = http.PostForm(ctx, std::move(url), form, {}, kMaxAnswer);
  if (!resp) return answer{.err = resp.error()};
  std::optional<reply> r = parseReply(resp->body);
  if (!r) {
    return answer{.err = base::Error{"sign-in service answered HTTP " + std::to_string(resp->status)}};
  }
  if (!r->error.empty()) return answer{.failed = Failed{r->error, r->error_description}};
  return answer{.r = std::move(r)};
}

std::string ClientIDFromText(std::string_view text) {
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = base::TrimSpace(text.substr(0, nl));
    if (!line.empty() && line.front() != '#') return std::string(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return "";
}

}  // namespace msauth
