// Live fetching, checking and deleting: a Microsoft account first gets a current access token, then the
// IMAP module does the work against the program's root pool.
#include "app/live.h"

#include "certs/certs.h"
#include "imap/imap.h"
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

Fetcher Live(const std::string& dataDir, tokenSource tokens) {
  if (!tokens) tokens = StoreTokens(dataDir);
  return [tokens](const base::Context& ctx, const imap::Account& account, const std::string& mailbox,
                  int n, const imap::Want& want) -> std::pair<imap::Result, base::Status> {
    auto a = signedIn(ctx, tokens, account);
    if (!a) return {imap::Result{}, std::unexpected(a.error())};
    return imap::Fetch(ctx, *a, certs::Pool(), mailbox, n, want);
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
