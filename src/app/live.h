// The live implementations of the application's network functions: fetching mail, testing an
// account's sign-in and moving messages to the Trash against the real servers, through the
// program's root pool.
#pragma once

#include <functional>
#include <string>

#include "app/app.h"

namespace app {

// tokenSource gives a current access token for a Microsoft account (one with a ClientID), or an
// error such as "not signed in". The Microsoft sign-in supplies it; without one, such accounts
// fail before any connection is made.
using tokenSource =
    std::function<base::Result<std::string>(const base::Context& ctx, const imap::Account& account)>;

// Live makes the Fetcher of the program for the data directory.
Fetcher Live(const std::string& dataDir, tokenSource tokens = {});
// LiveCheck makes the Checker of the program for the data directory.
Checker LiveCheck(const std::string& dataDir, tokenSource tokens = {});
// LiveDelete makes the Deleter of the program for the data directory.
Deleter LiveDelete(const std::string& dataDir, tokenSource tokens = {});

}  // namespace app
