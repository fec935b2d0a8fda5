// The SMTP server of each provider whose submission server we know. The IMAP host names are the
// ones the accounts file and the provider table use; a test keeps the two lists in step.
#include <array>

#include "base/text.h"
#include "mailout/mailout.h"
#include "net/net.h"

namespace mailout {

namespace {

struct row {
  std::string_view imap, smtp;
  Security tls;
};

// Each row names its form of TLS: where a provider offers both, TLS from the first byte, which
// cannot be stripped by anyone on the path; STARTTLS where 587 is all the provider offers.
constexpr std::array kServers = {
    row{"imap.mail.me.com", "smtp.mail.me.com:587", Security::StartTLS},  // iCloud
    // Hotmail, Outlook.com, Live and MSN, signed in with XOAUTH2.
    row{"outlook.office365.com", "smtp-mail.outlook.com:587", Security::StartTLS},
    row{"imap-mail.outlook.com", "smtp-mail.outlook.com:587", Security::StartTLS},
    row{"imap.fastmail.com", "smtp.fastmail.com:465", Security::TLS},
    row{"imap.mail.yahoo.com", "smtp.mail.yahoo.com:465", Security::TLS},
    row{"imap.aol.com", "smtp.aol.com:465", Security::TLS},
    row{"imap.gmx.com", "smtp.gmx.com:465", Security::TLS},
    row{"imap.gmx.net", "mail.gmx.net:465", Security::TLS},
    row{"imap.mail.com", "smtp.mail.com:465", Security::TLS},
    row{"imap.zoho.com", "smtp.zoho.com:465", Security::TLS},
    row{"imap.yandex.com", "smtp.yandex.com:465", Security::TLS},
    // Common providers outside the address table, reached by typing their IMAP server.
    row{"imap.comcast.net", "smtp.comcast.net:587", Security::StartTLS},
    row{"imap.mail.att.net", "smtp.mail.att.net:465", Security::TLS},
    row{"imap.web.de", "smtp.web.de:587", Security::StartTLS},
};

}  // namespace

Server ServerAt(std::string_view address) {
  auto hp = net::SplitHostPort(address);
  if (!hp) return Server{std::string(address) + ":587", Security::StartTLS};  // submission's port
  return Server{std::string(address), hp->second == "465" ? Security::TLS : Security::StartTLS};
}

Server Host(std::string_view imapHost) {
  std::string h = base::Lower(imapHost);
  if (size_t colon = h.find(':'); colon != std::string::npos) h.resize(colon);
  if (h.find("gmail") != std::string::npos || h.find("googlemail") != std::string::npos) {
    return Server{"smtp.gmail.com:465", Security::TLS};
  }
  for (const row& r : kServers) {
    if (h == r.imap) return Server{std::string(r.smtp), r.tls};
  }
  return Server{};
}

}  // namespace mailout
