// The PLAIN sign-in, one SMTP dialogue, and a send over a fresh TLS connection.
#include <algorithm>
#include <chrono>

#include "absl/time/clock.h"
#include "base/text.h"
#include "mailout/encode.h"
#include "mailout/mailout.h"
#include "mailout/smtp.h"

namespace mailout {

namespace {

using namespace std::chrono_literals;

// The whole dialogue, sign-in to QUIT, must end within this.
constexpr auto kDialogueTime = 90s;
// Connecting, TLS handshake included.
constexpr auto kConnectTime = 20s;

// A challenge the mechanism has no answer for: the server drove the sign-in astray, which no
// second try would change.
std::unexpected<base::Error> unexpectedChallenge() {
  return base::Fail("unexpected challenge from the mail server", base::ErrorKind::Refused);
}

// The connection is closed on every way out, whatever the step that ended the dialogue.
struct closer {
  net::Stream& conn;
  ~closer() { conn.Close(); }
};

}  // namespace

std::vector<std::string> Recipients(std::string_view list) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= list.size()) {
    size_t end = std::min(list.find(',', at), list.size());
    std::string_view one = base::TrimSpace(list.substr(at, end - at));
    if (!one.empty()) out.emplace_back(one);
    at = end + 1;
  }
  return out;
}

bool PlainAddress(std::string_view to) {
  return to.find_first_of(" ,;<>\r\n") == std::string_view::npos &&
         to.find('@') != std::string_view::npos;
}

base::Result<std::pair<std::string, std::string>> plain::Start(const ServerInfo&) {
  return std::pair<std::string, std::string>{
      "PLAIN", encode::Cat(std::string_view("\0", 1), user_, std::string_view("\0", 1), pass_)};
}

base::Result<std::optional<std::string>> plain::Next(std::string_view, bool more) {
  if (more) return unexpectedChallenge();
  return std::optional<std::string>();
}

base::Result<std::pair<std::string, std::string>> xoauth2::Start(const ServerInfo&) {
  return std::pair<std::string, std::string>{
      "XOAUTH2", encode::Cat("user=", user_, "\x01" "auth=Bearer ", token_, "\x01\x01")};
}

base::Result<std::optional<std::string>> xoauth2::Next(std::string_view, bool more) {
  if (!more) return std::optional<std::string>();
  // The one challenge is the server's reason for refusing; a second would be a loop.
  if (refused_) return unexpectedChallenge();
  refused_ = true;
  return std::optional<std::string>("");
}

namespace {

// One dialogue: greeting, STARTTLS when upgrade is given, sign-in, and o when it is not null.
base::Status dialogue(net::Stream& conn, std::string_view host, const Login& login,
                      const Outgoing* o, const Upgrade& upgrade, bool* handedOver) {
  closer closeAtEnd{conn};
  conn.SetDeadline(base::Clock::now() + kDialogueTime);
  smtp::Client c(conn, std::string(host));
  PW_TRY(c.Greeting());
  if (upgrade) PW_TRY(c.StartTLS(upgrade));

  std::unique_ptr<Authenticator> auth;
  if (login.Token.empty())
    auth = std::make_unique<plain>(login.User, login.Pass);
  else
    auth = std::make_unique<xoauth2>(login.User, login.Token);
  if (auto st = c.Auth(*auth); !st) {
    // A lost connection or a 4xx may pass, and keeps its kind; the server's 5xx and a mechanism
    // it drove astray will not.
    const base::ErrorKind kind =
        st.error().Is(base::ErrorKind::Refused) ? base::ErrorKind::SignInRefused : st.error().kind;
    return base::Fail(encode::Cat("sign-in refused (", st.error().text, ")"), kind);
  }
  if (!o) return c.Quit();  // only a test of the sign-in

  // To may list several addresses (a new message); Cc holds the others of a reply to all.
  std::vector<std::string> to = Recipients(o->To);
  to.insert(to.end(), o->Cc.begin(), o->Cc.end());
  for (const std::string& r : to) {
    if (!PlainAddress(r)) {
      // %q of the address: quoted, with its quotes and control characters escaped.
      return base::Fail(encode::Cat(base::Quote(r), " is not one plain address"),
                        base::ErrorKind::BadRecipient);
    }
  }
  if (to.empty()) return base::Fail("the message has no recipient", base::ErrorKind::BadRecipient);
  PW_TRY(c.Mail(o->From));
  // Every recipient must be taken: a message that silently misses one of them would be reported
  // as sent to everyone.
  for (const std::string& r : to) {
    if (auto st = c.Rcpt(r); !st) {
      // Refused for good (5xx) is about the address; a 4xx or a lost connection may pass.
      const base::ErrorKind kind =
          st.error().Is(base::ErrorKind::Refused) ? base::ErrorKind::BadRecipient : st.error().kind;
      return base::Fail(
          encode::Cat("the server would not accept ", r, " (", st.error().text, ")"), kind);
    }
  }
  PW_TRY(c.Data(o->Bytes, handedOver));
  // Once the server has accepted the data the reply is on its way: a QUIT that fails after that
  // changes nothing, and calling the reply unsent would have the user send it twice.
  (void)c.Quit();
  return base::Ok();
}

// A connection to server in its form of TLS; upgrade is set for STARTTLS.
struct connection {
  std::unique_ptr<net::Stream> conn;
  std::string host;
  Upgrade upgrade;
};

base::Result<connection> connect(const base::Context& ctx, const Server& server,
                                 const net::RootPool& roots) {
  connection c;
  c.host = PW_TRY(net::SplitHostPort(server.Address)).first;
  if (server.TLS == Security::TLS) {
    c.conn = PW_TRY(net::DialTLS(ctx, server.Address, kConnectTime, roots));
    return c;
  }
  c.conn = PW_TRY(net::DialTCP(ctx, server.Address, kConnectTime));
  c.upgrade = [&ctx, &roots, host = c.host](net::Stream& plain) {
    return net::StartTLS(ctx, plain, host, kConnectTime, roots);
  };
  return c;
}

base::Status run(const base::Context& ctx, const Server& server, const Login& login,
                 const net::RootPool& roots, const Outgoing* o, bool* handedOver) {
  connection c = PW_TRY(connect(ctx, server, roots));
  base::Status st;
  {
    // The watch is on the plain stream: aborting it closes the socket the TLS stream shares.
    net::CancelWatch watch(ctx, *c.conn);
    st = dialogue(*c.conn, c.host, login, o, c.upgrade, handedOver);
  }
  c.conn->Close();
  return st;
}

}  // namespace

base::Status Session(net::Stream& conn, std::string_view host, const Login& login,
                     const Message* m, absl::Time t, absl::TimeZone zone, std::string* built,
                     const Upgrade& upgrade) {
  if (!m) return dialogue(conn, host, login, nullptr, upgrade, nullptr);
  std::string bytes = Build(*m, t, zone);
  const Outgoing o{m->From, m->To, bytes, m->Cc};
  PW_TRY(dialogue(conn, host, login, &o, upgrade, nullptr));
  if (built) *built = std::move(bytes);
  return base::Ok();
}

base::Status Send(const base::Context& ctx, const Server& server, const Login& login,
                  const net::RootPool& roots, const Message* m, absl::TimeZone zone,
                  std::string* built) {
  if (!m) return run(ctx, server, login, roots, nullptr, nullptr);
  std::string bytes = Build(*m, absl::Now(), zone);
  const Outgoing o{m->From, m->To, bytes, m->Cc};
  PW_TRY(run(ctx, server, login, roots, &o, nullptr));
  if (built) *built = std::move(bytes);
  return base::Ok();
}

base::Status Deliver(const base::Context& ctx, const Server& server, const Login& login,
                     const net::RootPool& roots, const Outgoing& o, bool* handedOver) {
  return run(ctx, server, login, roots, &o, handedOver);
}

}  // namespace mailout
