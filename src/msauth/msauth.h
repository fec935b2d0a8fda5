// Microsoft sign-in: the OAuth 2.0 device authorization grant (RFC 8628) against the Microsoft
// identity platform's endpoint for personal accounts, renewal of the access token with the
// refresh token (RFC 6749 section 6), and tokens.json, the small file the tokens are kept in.
//
// Error texts are for the user and never carry a token: "not signed in", "the sign-in was
// declined", "the code expired before it was entered", "sign-in service sent no code",
// "sign-in service sent no token", "sign-in service answered HTTP %d", a service error as its
// code and the first line of its description, or the network's own error unchanged.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "absl/synchronization/mutex.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "base/context.h"
#include "base/error.h"
#include "base/zerotime.h"
#include "net/http.h"

namespace msauth {

// The consumer endpoint of the Microsoft identity platform, and the page where codes are typed.
inline constexpr std::string_view kAuthority = "https://login.microsoftonline.com/consumers/oauth2/v2.0";
inline constexpr std::string_view kDeviceLogin = "https://microsoft.com/devicelogin";
// What a sign-in asks for: Outlook's IMAP permission, its sending permission, and a refresh
// token that outlives the access token.
inline constexpr std::string_view kScope =
    "https://outlook.office.com/IMAP.AccessAsUser.All https://outlook.office.com/SMTP.Send "
    "offline_access";
// What a token kept without its scope was granted: sign-ins made before replies could be sent
// asked for reading only, and a renewal must not ask for more than the user consented to.
inline constexpr std::string_view kReadScope =
    "https://outlook.office.com/IMAP.AccessAsUser.All offline_access";
// The sending permission, as the service lists it in a token's scope.
inline constexpr std::string_view kSendPermission = "https://outlook.office.com/SMTP.Send";
// Every request to the token service, and every HTTP client made here, gets this long.
inline constexpr absl::Duration kTimeLimit = absl::Seconds(30);

// The one "not signed in" error: no token kept, or the service no longer takes it. Its kind is
// NotSignedIn, which is how callers recognise it.
base::Error NotSignedIn();
// A token that reads mail but was granted no sending permission: the user must sign in once more
// to send. Of kind NotSignedIn too; reading goes on with the token meanwhile.
base::Error CannotSend();

// Code is a device code: the user opens URL on another device and types UserCode there.
struct Code {
  std::string UserCode;
  std::string URL;
  absl::Time Expires = base::kZeroTime;
  std::string device;  // the device code, only for polling
  absl::Duration interval = absl::Seconds(5);
};

// Token is what a sign-in gives: the access token presented to IMAP, until Expiry, and the
// refresh token that buys the next one.
struct Token {
  std::string Access;
  std::string Refresh;
  absl::Time Expiry = base::kZeroTime;
  // The permissions granted, space-separated as the service lists them; empty for a token kept
  // before they were recorded, which counts as kReadScope.
  std::string Scope;
  bool operator==(const Token&) const = default;
  // Whether the token may be presented to Outlook's SMTP server.
  bool CanSend() const;
};

// Failed is an error the token service answered (an OAuth error code and its description).
struct Failed {
  std::string Code;
  std::string Desc;
  // Code, ": " and the first line of Desc (all of it when it begins with a line break).
  std::string Text() const;
  base::Error Err() const { return base::Error{Text(), base::ErrorKind::Refused}; }
};

// reply is every answer of the token service, read into one record; unknown keys are ignored,
// missing ones stay empty or 0.
struct reply {
  std::string device_code, user_code, verification_uri;
  int64_t expires_in = 0, interval = 0;
  std::string access_token, refresh_token, error, error_description, scope;
};

// The answer's body as a reply, or nothing when it is not a JSON object of that shape.
std::optional<reply> parseReply(std::string_view body);

// Client talks to the token service for one application registration.
struct Client {
  // The HTTP client; without one, a new one with a 30-second time limit.
  std::optional<net::Client> HTTP;
  // The token service's base address; empty means kAuthority.
  std::string Authority;
  std::string ClientID;
  // The pause between polls: true when the context ended first. Tests shorten it; empty means
  // the context's own Sleep.
  std::function<bool(const base::Context&, absl::Duration)> Pause;

  // Requests a device code to show the user.
  base::Result<Code> Start(const base::Context& ctx) const;
  // Polls at the code's interval until the user has signed in, declined, or the code expired.
  base::Result<Token> Wait(const base::Context& ctx, const Code& code) const;
  // Trades the refresh token for new tokens.
  base::Result<Token> Renew(const base::Context& ctx, const Token& t) const;

  // One request to the token service: POSTs form (with client_id added) to the authority
  // followed by path. A service error comes back as a Failed in the second member.
  struct answer {
    std::optional<reply> r;
    std::optional<Failed> failed;
    std::optional<base::Error> err;  // neither an answer nor a service error
  };
  answer post(const base::Context& ctx, std::string_view path, net::Form form) const;
};

// tokens.json: one JSON object, written compactly with its keys sorted, from lower-cased user
// name to {"Access","Refresh","Expiry"} and "Scope" when known; Expiry in RFC 3339 with up to
// nine fractional digits. A file without "Scope" reads as before.
using Table = std::map<std::string, Token>;
std::string encodeTable(const Table& t);
// The table of a file's text; an error when it is not one.
base::Result<Table> decodeTable(std::string_view text);

// Store keeps tokens in tokens.json. Every operation reads the file afresh and holds the store's
// lock and the file's lock (tokens.json.lock, shared by every Store and process on the file) from
// start to end, so two stores writing at once both keep their entries. The file is replaced whole
// (0600) and never left half-written. A missing file is an empty table; one that cannot be read
// or is not a table is an error, and is never overwritten.
class Store {
 public:
  explicit Store(std::string path) : Path(std::move(path)) {}
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // The token kept for name; nothing when there is none.
  base::Result<std::optional<Token>> Get(const std::string& name);
  base::Status Put(const std::string& name, const Token& t);
  // Removes name's token; writes nothing when there is none.
  base::Status Delete(const std::string& name);
  // A current access token for name: the kept one while it has more than three minutes left,
  // otherwise a renewed one, which is kept unless the entry changed while it was renewed.
  base::Result<std::string> Access(const base::Context& ctx, const Client& c,
                                   const std::string& name);
  // The same, for sending: CannotSend when the token was granted no sending permission.
  base::Result<std::string> SendAccess(const base::Context& ctx, const Client& c,
                                       const std::string& name);

  const std::string Path;

 private:
  // Puts now in name's entry only while that holds was; writes nothing otherwise.
  base::Status replace(const std::string& name, const Token& was, const Token& now);
  base::Result<Token> current(const base::Context& ctx, const Client& c, const std::string& name);
  // One file operation at a time within this process; the file lock keeps other processes out.
  absl::Mutex mu_;
};

// The first ID line of an msclient.txt text: lines trimmed, empty and "#" lines skipped.
std::string ClientIDFromText(std::string_view text);

}  // namespace msauth
