// The SMTP server of each provider whose submission server we know. The IMAP host names are the
// ones the accounts file and the provider table use; a test keeps the two lists in step.
#include <array>

#include "base/text.h"
#include "mailout/mailout.h"

namespace mailout {

namespace {

struct row {
  std::string_view imap, smtp;  // an empty smtp: the provider's server cannot be used from here
};

// Only implicit TLS on port 465: no STARTTLS, no port 587.
constexpr std::array kServers = {
    row{"imap.mail.me.com", ""},  // iCloud
    row{"imap.fastmail.com", "smtp.fastmail.com:465"},
    row{"imap.mail.yahoo.com", "smtp.mail.yahoo.com:465"},
    row{"imap.aol.com", "smtp.aol.com:465"},
    row{"imap.gmx.com", "smtp.gmx.com:465"},
    row{"imap.gmx.net", "mail.gmx.net:465"},
    row{"imap.mail.com", "smtp.mail.com:465"},
    row{"imap.zoho.com", "smtp.zoho.com:465"},
    row{"imap.yandex.com", "smtp.yandex.com:465"},
};

}  // namespace

std::string Host(std::string_view imapHost) {
  std::string h = base::Lower(imapHost);
  if (size_t colon = h.find(':'); colon != std::string::npos) h.resize(colon);
  if (h.find("gmail") != std::string::npos || h.find("googlemail") != std::string::npos) {
    return "smtp.gmail.com:465";
  }
  for (const row& r : kServers) {
    if (h == r.imap) return std::string(r.smtp);
  }
  return "";  // Microsoft's included: its SMTP server wants a kind of sign-in we do not speak
}

}  // namespace mailout
