// Sending one reply: which SMTP server belongs to an account, the bytes of the message
// (RFC 5322 headers, RFC 2047 encoded words, RFC 2045 quoted-printable and base64) and one SMTP
// dialogue (RFC 5321, AUTH PLAIN of RFC 4954 and RFC 4616) over TLS, either from the first byte
// (port 465, RFC 8314) or started with STARTTLS on a plain connection (port 587, RFC 3207).
// Nothing lives between calls; each send opens, uses and closes its own connection.
//
// A sign-in the server turns down fails with kind SignInRefused ("sign-in refused (...)"); an
// address it refuses for good, or one that is not one plain address, with kind BadRecipient
// ("the server would not accept ...", "... is not one plain address"), words the reply screen
// shows as they are.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/time/time.h"
#include "base/context.h"
#include "base/error.h"
#include "mailout/message.h"
#include "net/net.h"

namespace mailout {

// How a connection to an SMTP server is made secure. Neither form ever signs in or sends mail
// in the clear.
enum class Security {
  TLS,       // TLS from the first byte (port 465)
  StartTLS,  // a plain connection that STARTTLS upgrades before anything else is said (587)
};

// An SMTP server: "host:port" and its form of TLS.
struct Server {
  std::string Address;
  Security TLS = Security::TLS;
  bool operator==(const Server&) const = default;
};

// The server at address ("host:port", or "host" for port 587): port 465 speaks TLS from the
// first byte, any other port STARTTLS (submission on 587, and the odd provider's own port).
Server ServerAt(std::string_view address);

// The SMTP server for an account's IMAP server; an empty Address when we cannot send for it.
Server Host(std::string_view imapHost);

// Who signs in: with Token (an OAuth access token) XOAUTH2, otherwise PLAIN with Pass.
struct Login {
  std::string User;
  std::string Pass;
  std::string Token;
};

// The addresses of a recipient list as Message::To holds them: separated by commas, blanks
// around each dropped, empty ones skipped.
std::vector<std::string> Recipients(std::string_view list);

// Whether to is one bare address as an envelope takes it: an "@", and no blank, comma, angle
// bracket or line break.
bool PlainAddress(std::string_view to);

// A new Message-ID on the domain of the sender's address.
std::string id(std::string_view from);

// A header value on one line: no line breaks, no blanks at either end, no doubled blanks.
std::string clean(std::string_view text);

// The text of a forward: the sender's own text, then the forwarded message's header summary
// (From, Date, Subject, To, each left out when empty) and its text, as mail programs set it out.
std::string ForwardBody(std::string_view text, const Forwarded& f);

// The subject of a forward: the subject trimmed, with "Fwd: " in front unless it has one.
std::string FwdSubject(std::string_view subject);

// The most the attached files of one message may come to, in bytes: under what the usual
// providers take, with room for the growth of base64.
inline constexpr size_t kMaxAttachments = 20'000'000;

// Whether m's attached files fit kMaxAttachments; a TooLarge error in the user's words if not.
base::Status AttachmentsFit(const Message& m);
// The same for files of total bytes, before they are read.
base::Status FilesFit(size_t total);

// The whole message, headers and body, with CRLF line ends; t (shown in zone) is its Date.
// Attached files follow the text in a multipart/mixed body, each in base64.
std::string Build(const Message& m, absl::Time t, absl::TimeZone zone);

// What the server told about itself; PLAIN ignores it, other mechanisms might not.
struct ServerInfo {
  std::string name;
  std::string auth;  // the mechanisms the server offers, as its EHLO answer lists them
};

// A SASL mechanism as the SMTP client drives it.
class Authenticator {
 public:
  virtual ~Authenticator() = default;
  // The mechanism and the initial response.
  virtual base::Result<std::pair<std::string, std::string>> Start(const ServerInfo& info) = 0;
  // The answer to a challenge; nothing when the exchange is over.
  virtual base::Result<std::optional<std::string>> Next(std::string_view challenge, bool more) = 0;
};

// PLAIN with an empty authorisation identity. Only ever used over TLS (Send connects with it).
class plain : public Authenticator {
 public:
  plain(std::string user, std::string pass) : user_(std::move(user)), pass_(std::move(pass)) {}
  base::Result<std::pair<std::string, std::string>> Start(const ServerInfo& info) override;
  base::Result<std::optional<std::string>> Next(std::string_view challenge, bool more) override;

 private:
  std::string user_, pass_;
};

// Turns the plain connection into a TLS one after the server's 220 to STARTTLS.
using Upgrade = std::function<base::Result<std::unique_ptr<net::Stream>>(net::Stream& plain)>;

// XOAUTH2 (Google's and Microsoft's bearer-token mechanism): "user=", the address, ^A,
// "auth=Bearer ", the token, ^A^A. A refusal comes as a challenge holding the reason, which is
// answered with an empty line so that the server ends the exchange with its error code.
class xoauth2 : public Authenticator {
 public:
  xoauth2(std::string user, std::string token)
      : user_(std::move(user)), token_(std::move(token)) {}
  base::Result<std::pair<std::string, std::string>> Start(const ServerInfo& info) override;
  base::Result<std::optional<std::string>> Next(std::string_view challenge, bool more) override;

 private:
  std::string user_, token_;
  bool refused_ = false;
};

// One SMTP dialogue over an open connection: greeting, sign-in, and the message when m is not
// null (without one it only signs in and quits). host is the server's name, without port. With
// upgrade, the connection is plain and STARTTLS must succeed before the sign-in. The connection
// is closed on the way out. When built is given, it receives the bytes the server accepted (for
// a copy in the Sent mailbox).
base::Status Session(net::Stream& conn, std::string_view host, const Login& login,
                     const Message* m, absl::Time t, absl::TimeZone zone,
                     std::string* built = nullptr, const Upgrade& upgrade = {});

// Connects to server as Send does and sends o's bytes unchanged. handedOver is set once the
// message has started on its way to the server: a failure after that leaves unknown whether the
// server took it.
base::Status Deliver(const base::Context& ctx, const Server& server, const Login& login,
                     const net::RootPool& roots, const Outgoing& o, bool* handedOver = nullptr);

// Connects to server with its form of TLS, the certificate verified against roots, and runs
// Session with the current time. Cancelling ctx closes the connection at once.
base::Status Send(const base::Context& ctx, const Server& server, const Login& login,
                  const net::RootPool& roots, const Message* m,
                  absl::TimeZone zone = absl::LocalTimeZone(), std::string* built = nullptr);

}  // namespace mailout
