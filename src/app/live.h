// The live implementations of the application's network functions: fetching mail, testing an
// account's sign-in and moving messages to the Trash against the real servers, through the
// program's root pool.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "mailout/mailout.h"

namespace app {

// tokenSource gives a current access token for a Microsoft account (one with a ClientID), or an
// error such as "not signed in". The Microsoft sign-in supplies it; without one, such accounts
// fail before any connection is made.
using tokenSource =
    std::function<base::Result<std::string>(const base::Context& ctx, const imap::Account& account)>;

// The program's token source: a token store on tokens.json in the data directory, asked with a
// new HTTP client, the default authority and the account's own client ID.
tokenSource StoreTokens(const std::string& dataDir);
// The same store, for sending: a token granted no sending permission is "sign in again".
tokenSource StoreSendTokens(const std::string& dataDir);

// Live makes the Fetcher of the program for the data directory; without a token source, the
// store's.
Fetcher Live(const std::string& dataDir, tokenSource tokens = {});
// LiveCheck makes the Checker of the program for the data directory, the same way. A Microsoft
// account passes only when its token may also send (sendTokens, the store's without one).
Checker LiveCheck(const std::string& dataDir, tokenSource tokens = {}, tokenSource sendTokens = {});
// LiveSendCheck makes the Checker of an account's own sending server (its SMTP field): it signs
// in there and quits, sending nothing. Through the program's root pool.
Checker LiveSendCheck(tokenSource sendTokens = {});
// LiveDelete makes the Deleter of the program for the data directory, the same way.
Deleter LiveDelete(const std::string& dataDir, tokenSource tokens = {});

// LiveSignIn is the Microsoft sign-in for the accounts screens: the device-code flow of the
// client ID, its tokens kept in tokens.json of the data directory. Nothing when the client ID is
// empty: Microsoft accounts cannot be added then.
std::shared_ptr<SignIn> LiveSignIn(const std::string& dataDir, const std::string& clientID);

// LiveDeliver makes the Deliverer of the program: a reply's bytes, as built and kept in the
// outbox, sent through the SMTP server of the account's provider or, when via ("host:port") is
// set, through that server for every account (a desktop setting for the demo's local server).
// A Microsoft account signs in with XOAUTH2 and the token that sendTokens gives. After a send
// it files a copy in the account's Sent mailbox unless the provider does so itself.
Deliverer LiveDeliver(std::string via = "", tokenSource sendTokens = {});
// LiveInSent makes the SentHolds of the program for the data directory (the store's token source
// when none is given).
SentHolds LiveInSent(const std::string& dataDir, tokenSource tokens = {});

// The SMTP server replies of the account go through: its own (the fifth field of accounts.txt),
// else via, else its provider's; an empty Address when it cannot send.
mailout::Server sendServer(const imap::Account& account, const std::string& via);

// The Message-ID header of a message's bytes; empty when it has none.
std::string messageID(std::string_view message);

}  // namespace app
