// The words the user sees for an error, chosen by its kind from one table, so that the same
// failure reads alike on every screen and nothing sorts errors by searching their text.
#pragma once

#include <cstddef>
#include <string>

#include "base/error.h"

namespace app {

// An error of the account named name, on the inbox's status line and after "Not sent: ": the
// name, ": " and the words for its kind. An error about the address a reply goes to stands alone.
std::string StatusWords(const std::string& name, const base::Error& err);

// The advice for an error of the accounts screens, after "Could not sign in: " or "Problem: ".
std::string AdviceWords(const base::Error& err);

// Where a sign-in was tried: an account's only server, or one of the two an account names itself
// (its incoming and its sending server).
enum class CheckedAt { Only, Incoming, Sending };

// Why a new account could not be added: "Could not sign in", naming the server that refused when
// the account has two, and the advice for err.
std::string SignInWords(CheckedAt at, const base::Error& err);
// The result of testing an account in the list that failed: "Problem", the server, the advice.
std::string ProblemWords(CheckedAt at, const base::Error& err);

// Why a download failed, after "Could not fetch it: "; a file may have limitMB megabytes.
std::string DownloadWords(const base::Error& err, size_t limitMB);

}  // namespace app
