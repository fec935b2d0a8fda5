// The device-code dialogue (RFC 8628): ask for a code, poll until the user has approved it, and
// later trade the refresh token for a new access token.
#include <algorithm>

#include "msauth/msauth.h"

namespace msauth {

namespace {

// Lifetimes the service gives are seconds to days. A larger one is kept within ten years, so
// every time written to tokens.json stays an ordinary date.
constexpr int64_t kMaxSeconds = int64_t{10} * 366 * 24 * 3600;

absl::Time after(int64_t seconds) {
  return absl::Now() + absl::Seconds(std::clamp<int64_t>(seconds, 0, kMaxSeconds));
}

base::Result<void> fail(const Client::answer& a) {
  if (a.failed) return std::unexpected(a.failed->Err());
  return std::unexpected(*a.err);
}

}  // namespace

base::Result<Code> Client::Start(const base::Context& ctx) const {
  answer a = post(ctx, "/devicecode", {{"scope", std::string(kScope)}});
  if (!a.r) return std::unexpected(fail(a).error());
  if (a.r->device_code.empty() || a.r->user_code.empty()) {
    return base::Fail("sign-in service sent no code");
  }
  Code c;
  c.UserCode = a.r->user_code;
  c.URL = a.r->verification_uri.empty() ? std::string(kDeviceLogin) : a.r->verification_uri;
  c.Expires = after(a.r->expires_in);
  c.device = a.r->device_code;
  if (a.r->interval > 0) c.interval = absl::Seconds(std::min(a.r->interval, kMaxSeconds));
  return c;
}

base::Result<Token> Client::Wait(const base::Context& ctx, const Code& code) const {
  absl::Duration d = code.interval;
  for (;;) {
    const bool done = Pause ? Pause(ctx, d) : ctx.Sleep(absl::ToChronoNanoseconds(d));
    if (done) return std::unexpected(ctx.Err().value_or(base::CancelledError()));
    answer a = post(ctx, "/token",
                    {{"grant_type", "urn:ietf:params:oauth:grant-type:device_code"},
                     {"device_code", code.device}});
    if (a.failed) {
      const std::string& c = a.failed->Code;
      if (c == "authorization_pending") continue;
      if (c == "slow_down") {
        d += absl::Seconds(5);
        continue;
      }
      if (c == "code_expired" || c == "expired_token") {
        return base::Fail("the code expired before it was entered");
      }
      if (c == "access_denied" || c == "authorization_declined") {
        return base::Fail("the sign-in was declined", base::ErrorKind::Refused);
      }
      return std::unexpected(a.failed->Err());
    }
    if (a.err) return std::unexpected(*a.err);
    if (a.r->access_token.empty()) return base::Fail("sign-in service sent no token");
    // The service lists what it granted; a service that does not is taken at its word.
    return Token{a.r->access_token, a.r->refresh_token, after(a.r->expires_in),
                 a.r->scope.empty() ? std::string(kScope) : a.r->scope};
  }
}

base::Result<Token> Client::Renew(const base::Context& ctx, const Token& t) const {
  if (t.Refresh.empty()) return std::unexpected(NotSignedIn());
  // Asking for more than was granted would fail for want of consent, and end the reading too.
  const std::string scope = t.Scope.empty() ? std::string(kReadScope) : t.Scope;
  answer a = post(ctx, "/token",
                  {{"grant_type", "refresh_token"}, {"refresh_token", t.Refresh}, {"scope", scope}});
  if (a.failed && (a.failed->Code == "invalid_grant" || a.failed->Code == "interaction_required")) {
    return std::unexpected(NotSignedIn());
  }
  if (!a.r) return std::unexpected(fail(a).error());
  // Like the device-code grant, a renewal without an access token has nothing to give IMAP.
  if (a.r->access_token.empty()) return base::Fail("sign-in service sent no token");
  Token n{a.r->access_token, a.r->refresh_token, after(a.r->expires_in),
          a.r->scope.empty() ? scope : a.r->scope};
  if (n.Refresh.empty()) n.Refresh = t.Refresh;  // the service may keep the old one valid
  return n;
}

}  // namespace msauth
