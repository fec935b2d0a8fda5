// Sending one reply: which SMTP server belongs to an account, the bytes of the message
// (RFC 5322 headers, RFC 2047 encoded words, RFC 2045 quoted-printable and base64) and one SMTP
// dialogue (RFC 5321, AUTH PLAIN of RFC 4954 and RFC 4616) over a TLS connection from its first
// byte. Nothing lives between calls; each send opens, uses and closes its own connection.
//
// Three error texts are part of the interface, because the reply screen picks its words by them:
// "sign-in refused (...)", "... is not one plain address" and "the server would not accept ...".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "absl/time/time.h"
#include "base/context.h"
#include "base/error.h"
#include "mailout/message.h"
#include "net/net.h"

namespace mailout {

// The SMTP server ("host:port") for an account's IMAP server; empty when we cannot send for it.
std::string Host(std::string_view imapHost);

// A new Message-ID on the domain of the sender's address.
std::string id(std::string_view from);

// A header value on one line: no line breaks, no blanks at either end, no doubled blanks.
std::string clean(std::string_view text);

// The whole message, headers and body, with CRLF line ends; t (shown in zone) is its Date.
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

// One SMTP dialogue over an open connection: greeting, sign-in, and the message when m is not
// null (without one it only signs in and quits). host is the server's name, without port. The
// connection is closed on the way out. When built is given, it receives the bytes the server
// accepted (for a copy in the Sent mailbox).
base::Status Session(net::Stream& conn, std::string_view host, std::string_view user,
                     std::string_view pass, const Message* m, absl::Time t, absl::TimeZone zone,
                     std::string* built = nullptr);

// Connects to server ("host:port") with TLS verified against roots and runs Session with the
// current time. Cancelling ctx closes the connection at once.
base::Status Send(const base::Context& ctx, std::string_view server, std::string_view user,
                  std::string_view pass, const net::RootPool& roots, const Message* m,
                  absl::TimeZone zone = absl::LocalTimeZone(), std::string* built = nullptr);

}  // namespace mailout
