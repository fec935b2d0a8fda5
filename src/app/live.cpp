// Live fetching, checking, deleting and sending: a Microsoft account first gets a current access
// token, then the IMAP module does the work against the program's root pool; a reply goes out
// over SMTP and a copy is filed in the Sent mailbox.
#include "app/live.h"

#include "base/text.h"
#include "certs/certs.h"
#include "imap/imap.h"
#include "mailout/mailout.h"
#include "msauth/msauth.h"

namespace app {

namespace {

// The account as it signs in: a Microsoft account carries a fresh token in place of a password.
base::Result<imap::Account> signedIn(const base::Context& ctx, const tokenSource& tokens,
                                     const imap::Account& account) {
  if (!account.Microsoft()) return account;
  if (!tokens) return base::Fail("not signed in", base::ErrorKind::NotSignedIn);
  imap::Account a = account;
  a.Token = PW_TRY(tokens(ctx, account));
  return a;
}

// Gmail files what its SMTP server sends in the Sent mailbox itself; the other servers of the
// table may not, so a copy is filed over IMAP for them.
bool filesItsOwnCopy(std::string_view server) { return base::StartsWithFold(server, "smtp.gmail.com:"); }

}  // namespace

tokenSource StoreTokens(const std::string& dataDir) {
  // One store for all the calls of one live function; each live function has its own, and the
  // file's lock keeps them from losing each other's renewals.
  auto store = std::make_shared<msauth::Store>(dataDir + "/tokens.json");
  return [store](const base::Context& ctx, const imap::Account& account) {
    msauth::Client c;
    c.ClientID = account.ClientID;
    return store->Access(ctx, c, account.User);
  };
}

std::string messageID(std::string_view message) {
  while (!message.empty()) {
    size_t end = message.find("\r\n");
    std::string_view line = message.substr(0, end);
    if (line.empty()) break;  // the end of the header
    if (base::StartsWithFold(line, "Message-ID:")) return std::string(base::TrimSpace(line.substr(11)));
    if (end == std::string_view::npos) break;
    message.remove_prefix(end + 2);
  }
  return "";
}

std::string sendServer(const imap::Account& account, const std::string& via) {
  if (account.Microsoft()) return "";
  return via.empty() ? mailout::Host(account.Host) : via;
}

Sender LiveSend(std::string via, std::optional<absl::TimeZone> loc) {
  const absl::TimeZone zone = loc.value_or(absl::LocalTimeZone());
  return [via, zone](const base::Context& ctx, const imap::Account& account, const mailout::Message& m) -> base::Result<Sent> {
    std::string server = sendServer(account, via);
    if (server.empty()) return base::Fail("replying is not set up for this kind of account");
    // A message without recipient and text only tests the sign-in.
    bool probe = m.To.empty() && m.Body.empty();
    std::string built;
    PW_TRY(mailout::Send(ctx, server, account.User, account.Pass, certs::Pool(), probe ? nullptr : &m, zone,
                         &built));
    if (probe || filesItsOwnCopy(server)) return Sent{.Copied = !probe};
    // The reply has left; a copy that cannot be filed only changes what the screen may claim.
    auto filed = imap::FileSent(ctx, account, certs::Pool(), built, messageID(built));
    return Sent{.Copied = filed.has_value()};
  };
}

Fetcher Live(const std::string& dataDir, tokenSource tokens) {
  if (!tokens) tokens = StoreTokens(dataDir);
  return [tokens](const base::Context& ctx, const imap::Account& account, const std::string& mailbox,
                  int n, const imap::Want& want,
                  const imap::Arrived& arrived) -> std::pair<imap::Result, base::Status> {
    auto a = signedIn(ctx, tokens, account);
    if (!a) return {imap::Result{}, std::unexpected(a.error())};
    return imap::Fetch(ctx, *a, certs::Pool(), mailbox, n, want, arrived);
  };
}

Checker LiveCheck(const std::string& dataDir, tokenSource tokens) {
  if (!tokens) tokens = StoreTokens(dataDir);
  return [tokens](const base::Context& ctx, const imap::Account& account) -> base::Status {
    imap::Account a = PW_TRY(signedIn(ctx, tokens, account));
    return imap::Check(ctx, a, certs::Pool());
  };
}

Deleter LiveDelete(const std::string& dataDir, tokenSource tokens) {
  if (!tokens) tokens = StoreTokens(dataDir);
  return [tokens](const base::Context& ctx, const imap::Account& account, const std::string& mailbox,
                  uint32_t validity, const std::vector<uint32_t>& uids) -> base::Status {
    imap::Account a = PW_TRY(signedIn(ctx, tokens, account));
    return imap::Trash(ctx, a, certs::Pool(), mailbox, validity, uids);
  };
}

}  // namespace app
