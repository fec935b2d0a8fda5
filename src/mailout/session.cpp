// The PLAIN sign-in, one SMTP dialogue, and a send over a fresh TLS connection.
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

// Whether to is one bare address, the only kind of recipient we hand the server.
bool plainAddress(std::string_view to) {
  return to.find_first_of(" ,;<>\r\n") == std::string_view::npos &&
         to.find('@') != std::string_view::npos;
}

// The connection is closed on every way out, whatever the step that ended the dialogue.
struct closer {
  net::Stream& conn;
  ~closer() { conn.Close(); }
};

}  // namespace

base::Result<std::pair<std::string, std::string>> plain::Start(const ServerInfo&) {
  return std::pair<std::string, std::string>{
      "PLAIN", encode::Cat(std::string_view("\0", 1), user_, std::string_view("\0", 1), pass_)};
}

base::Result<std::optional<std::string>> plain::Next(std::string_view, bool more) {
  if (more) return base::Fail("unexpected challenge from the mail server");
  return std::optional<std::string>();
}

base::Status Session(net::Stream& conn, std::string_view host, std::string_view user,
                     std::string_view pass, const Message* m, absl::Time t, absl::TimeZone zone,
                     std::string* built) {
  closer closeAtEnd{conn};
  conn.SetDeadline(base::Clock::now() + kDialogueTime);
  smtp::Client c(conn, std::string(host));
  PW_TRY(c.Greeting());

  plain auth{std::string(user), std::string(pass)};
  if (auto st = c.Auth(auth); !st) {
    return base::Fail(encode::Cat("sign-in refused (", st.error().text, ")"),
                      base::ErrorKind::Refused);
  }
  if (!m) return c.Quit();  // only a test of the sign-in

  if (!plainAddress(m->To)) {
    // %q of the address: quoted, with its quotes and control characters escaped.
    return base::Fail(encode::Cat(base::Quote(m->To), " is not one plain address"));
  }
  PW_TRY(c.Mail(m->From));
  if (auto st = c.Rcpt(m->To); !st) {
    return base::Fail(
        encode::Cat("the server would not accept ", m->To, " (", st.error().text, ")"),
        st.error().kind);
  }
  std::string bytes = Build(*m, t, zone);
  PW_TRY(c.Data(bytes));
  if (built) *built = std::move(bytes);
  // Once the server has accepted the data the reply is on its way: a QUIT that fails after that
  // changes nothing, and calling the reply unsent would have the user send it twice.
  (void)c.Quit();
  return base::Ok();
}

base::Status Send(const base::Context& ctx, std::string_view server, std::string_view user,
                  std::string_view pass, const net::RootPool& roots, const Message* m,
                  absl::TimeZone zone, std::string* built) {
  const std::string host = PW_TRY(net::SplitHostPort(server)).first;
  std::unique_ptr<net::Stream> conn = PW_TRY(net::DialTLS(ctx, server, kConnectTime, roots));
  base::Status st;
  {
    net::CancelWatch watch(ctx, *conn);
    st = Session(*conn, host, user, pass, m, absl::Now(), zone, built);
  }
  conn->Close();
  return st;
}

}  // namespace mailout
