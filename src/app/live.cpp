// Live fetching, checking, deleting and sending: a Microsoft account first gets a current access
// token, then the IMAP module does the work against the program's root pool; a reply goes out
// over SMTP and a copy is filed in the Sent mailbox.
#include "app/live.h"

#include <future>
#include <system_error>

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
  if (!tokens) return std::unexpected(msauth::NotSignedIn());
  imap::Account a = account;
  a.Token = PW_TRY(tokens(ctx, account));
  return a;
}

// Gmail and Outlook.com file what their SMTP servers send in the Sent mailbox themselves; the
// other servers may not, so a copy is filed over IMAP for them.
bool filesItsOwnCopy(std::string_view server) {
  return base::StartsWithFold(server, "smtp.gmail.com:") ||
         base::StartsWithFold(server, "smtp-mail.outlook.com:");
}

// The store's way of giving a token: for reading, or for sending.
using storeCall = base::Result<std::string> (msauth::Store::*)(const base::Context&, const msauth::Client&,
                                                                const std::string&);

tokenSource storeSource(const std::string& dataDir, storeCall call) {
  // One store for all the calls of one live function; each live function has its own, and the
  // file's lock keeps them from losing each other's renewals.
  auto store = std::make_shared<msauth::Store>(dataDir + "/tokens.json");
  return [store, call](const base::Context& ctx, const imap::Account& account) {
    msauth::Client c;
    c.ClientID = account.ClientID;
    return ((*store).*call)(ctx, c, account.User);
  };
}

}  // namespace

tokenSource StoreTokens(const std::string& dataDir) { return storeSource(dataDir, &msauth::Store::Access); }

tokenSource StoreSendTokens(const std::string& dataDir) {
  return storeSource(dataDir, &msauth::Store::SendAccess);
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

mailout::Server sendServer(const imap::Account& account, const std::string& via) {
  // A server the account names itself comes first; its port says its form of TLS.
  if (!account.SMTP.empty()) return mailout::ServerAt(account.SMTP);
  // The desktop's override speaks TLS from the first byte, whatever its port.
  return via.empty() ? mailout::Host(account.Host) : mailout::Server{via, mailout::Security::TLS};
}

namespace {

// The login of an account at its SMTP server: a Microsoft account with a token that may send.
base::Result<mailout::Login> sendLogin(const base::Context& ctx, const tokenSource& sendTokens,
                                       const imap::Account& account) {
  mailout::Login login{account.User, account.Pass, ""};
  if (account.Microsoft()) {
    if (!sendTokens) return std::unexpected(msauth::NotSignedIn());
    login.Token = PW_TRY(sendTokens(ctx, account));
  }
  return login;
}

// The sign-in that files the copy of a sent message in the account's Sent mailbox, opened while
// the message goes out; none when its server files its own copy.
class copyFiler {
 public:
  copyFiler(const base::Context& ctx, const imap::Account& account, const mailout::Server& server,
            const mailout::Login& login)
      : ctx_(ctx) {
    if (filesItsOwnCopy(server.Address)) return;
    wanted_ = true;
    // One Outlook token carries both permissions, so the sending one files the copy too.
    filer_ = account;
    filer_.Token = login.Token;
    try {
      opening_ = std::async(std::launch::async,
                            [ctx, a = filer_] { return imap::SentFiler::Open(ctx, a, certs::Pool()); });
    } catch (const std::system_error&) {
      // No thread to be had: the sign-in is made after the message went, as it once always was.
      opening_ = {};
    }
  }
  // Whether a copy is known to be there once this is done.
  bool file(std::string_view bytes) {
    if (!wanted_) return true;
    base::Result<imap::SentFiler> f =
        opening_.valid() ? opening_.get() : imap::SentFiler::Open(ctx_, filer_, certs::Pool());
    return f && f->File(bytes, messageID(bytes)).has_value();
  }

 private:
  bool wanted_ = false;  // not when the server files its own copy
  imap::Account filer_;
  base::Context ctx_;
  std::future<base::Result<imap::SentFiler>> opening_;  // waited for, and closed, when dropped
};

}  // namespace

Deliverer LiveDeliver(std::string via, tokenSource sendTokens) {
  return [via, sendTokens](const base::Context& ctx, const imap::Account& account,
                           const mailout::Outgoing& o, bool* handedOver) -> base::Result<Sent> {
    mailout::Server server = sendServer(account, via);
    if (server.Address.empty()) return base::Fail("replying is not set up for this kind of account");
    mailout::Login login = PW_TRY(sendLogin(ctx, sendTokens, account));
    // The copy's sign-in at the IMAP server runs beside the SMTP dialogue rather than after it.
    copyFiler copy(ctx, account, server, login);
    PW_TRY(mailout::Deliver(ctx, server, login, certs::Pool(), o, handedOver));
    return Sent{.Copied = copy.file(o.Bytes)};
  };
}

SentHolds LiveInSent(const std::string& dataDir, tokenSource tokens) {
  if (!tokens) tokens = StoreTokens(dataDir);
  return [tokens](const base::Context& ctx, const imap::Account& account,
                  const std::string& id) -> base::Result<bool> {
    imap::Account a = PW_TRY(signedIn(ctx, tokens, account));
    return imap::InSent(ctx, a, certs::Pool(), id);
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

Checker LiveCheck(const std::string& dataDir, tokenSource tokens, tokenSource sendTokens) {
  if (!tokens) tokens = StoreTokens(dataDir);
  if (!sendTokens) sendTokens = StoreSendTokens(dataDir);
  return [tokens, sendTokens](const base::Context& ctx, const imap::Account& account) -> base::Status {
    imap::Account a = PW_TRY(signedIn(ctx, tokens, account));
    PW_TRY(imap::Check(ctx, a, certs::Pool()));
    // A Microsoft sign-in that reads but may not send is told to sign in again here, where the
    // accounts screen can start that sign-in at once.
    if (account.Microsoft()) PW_TRY(sendTokens(ctx, account));
    return base::Ok();
  };
}

Checker LiveSendCheck(tokenSource sendTokens) {
  return [sendTokens](const base::Context& ctx, const imap::Account& account) -> base::Status {
    mailout::Server server = sendServer(account, "");
    if (server.Address.empty()) return base::Fail("replying is not set up for this kind of account");
    mailout::Login login = PW_TRY(sendLogin(ctx, sendTokens, account));
    return mailout::Send(ctx, server, login, certs::Pool(), nullptr);
  };
}

Deleter LiveDelete(const std::string& dataDir, tokenSource tokens) {
  if (!tokens) tokens = StoreTokens(dataDir);
  return [tokens](const base::Context& ctx, const imap::Account& account, const std::string& mailbox,
                  uint32_t validity, const std::vector<uint32_t>& uids,
                  const std::vector<uint32_t>& read) -> base::Status {
    imap::Account a = PW_TRY(signedIn(ctx, tokens, account));
    return imap::Trash(ctx, a, certs::Pool(), mailbox, validity, uids, read);
  };
}

}  // namespace app
