// A small SMTP client (RFC 5321) over one of our streams: replies read with byte limits, the
// commands one dialogue of ours needs, and the data dot-stuffed on the way out.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "mailout/mailout.h"
#include "net/net.h"

namespace mailout::smtp {

struct Reply {
  int code = 0;
  std::string text;  // the lines of the reply without their codes, joined by "\n"
};

// A reply of a code the step did not expect, as text: "535 5.7.8 bad credentials".
base::Error ReplyError(const Reply& r);

class Client {
 public:
  // host is the server's name, as the authenticator learns it.
  Client(net::Stream& conn, std::string host) : conn_(&conn), host_(std::move(host)) {}

  // Reads the greeting (220).
  base::Status Greeting();
  // EHLO, or HELO when EHLO is refused; remembers the extensions offered.
  base::Status Hello();
  // EHLO, STARTTLS, the upgrade, and EHLO again over TLS: what the server said in the clear is
  // forgotten. Fails, with nothing more said, when the server does not offer STARTTLS, refuses
  // it, sends more than its 220 before the handshake, or the handshake fails.
  base::Status StartTLS(const Upgrade& upgrade);
  // Signs in with a; a challenge the mechanism cannot answer, or a refusal, is cancelled with
  // "*" before the client quits.
  base::Status Auth(Authenticator& a);
  // MAIL FROM, with BODY=8BITMIME and SMTPUTF8 when the server offers them.
  base::Status Mail(std::string_view from);
  base::Status Rcpt(std::string_view to);
  // DATA, then message (CRLF line ends) dot-stuffed and ended by a line of one dot. handedOver
  // is set as the message starts on its way: from then on a failure leaves unknown whether the
  // server took it.
  base::Status Data(std::string_view message, bool* handedOver = nullptr);
  base::Status Quit();

  // Sends line and reads the reply; expect is the only code taken as success (0: any code,
  // 25: any of 250 to 259).
  base::Result<Reply> Cmd(int expect, std::string_view line);

 private:
  base::Result<std::string> readLine();
  base::Result<Reply> readReply(int expect);
  bool hasExt(std::string_view name) const { return ext_.contains(std::string(name)); }

  net::Stream* conn_;
  std::unique_ptr<net::Stream> tls_;  // the upgraded connection, after StartTLS
  std::string host_;
  std::string buf_;  // bytes read but not yet used
  bool helloDone_ = false;
  std::map<std::string, std::string> ext_;  // extension name (upper case) -> its parameters
};

}  // namespace mailout::smtp
