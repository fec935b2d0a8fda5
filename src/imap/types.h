// IMAP: the records the mail module shares with its callers (accounts, providers, mailboxes and
// fetched messages).
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "absl/time/time.h"
#include "base/zerotime.h"

namespace imap {

// One mail account, as kept in accounts.txt.
struct Account {
  std::string Name;      // display name: the inbox tab and the prefix of status texts
  std::string Host;      // IMAP server, "host" or "host:port" (993 when no port)
  std::string User;      // address; also the login name and the cache key
  std::string Pass;      // password (usually an app password); empty for Microsoft
  std::string ClientID;  // Microsoft app registration's client ID; empty otherwise
  std::string Token;     // OAuth access token; never stored, filled in before connecting
  std::string SMTP;      // sending server "host:port" for a provider we do not know; empty:
                         // the provider's own, from the SMTP table

  // Only a client ID makes an account a Microsoft (OAuth) account.
  bool Microsoft() const { return !ClientID.empty(); }
  bool operator==(const Account&) const = default;
};

// What the system knows about a mail provider.
struct Provider {
  std::string Name;
  std::string Host;
  bool Microsoft = false;  // signs in through the device-code flow instead of a password
  std::string Help;        // advice for the account screens; empty for Microsoft
};

// What a mailbox is. The numbers are stored in the mail cache, and the chooser lists the kinds
// in this order.
enum class BoxKind : int {
  Inbox = 0,
  Folder = 1,  // a folder or a user's label
  System = 2,  // sent, drafts, trash and the like, by name or special-use attribute
};

// One selectable mailbox.
struct Box {
  std::string Name;   // as the server sent it (modified UTF-7); used in commands
  std::string Label;  // for display: decoded, Gmail prefix removed, "Inbox" for the inbox
  BoxKind Kind = BoxKind::Folder;
  bool operator==(const Box&) const = default;
};

// The most bytes of one message that are fetched; larger ones come back Partial.
inline constexpr int64_t kPartialLimit = 16777216;

// One message as fetched.
struct Fetched {
  uint32_t UID = 0;
  bool Seen = false;
  bool Answered = false;  // \Answered: a reply went out, from this or another program
  absl::Time Date = base::kZeroTime;  // arrival date (INTERNALDATE); zero when absent or unreadable
  int64_t Size = 0;
  std::string Header;               // From, Subject, Date, Message-ID, Reply-To, References, To, Cc
  std::vector<std::string> Labels;  // Gmail labels; empty elsewhere
  std::string Raw;                  // the message, or its first part; empty when not fetched
  bool Partial = false;             // Raw holds only the first part of a larger message
};

// What one fetch returns.
struct Result {
  std::vector<Box> Boxes;  // sorted: inbox, folders, system mailboxes
  uint32_t Validity = 0;   // UIDVALIDITY, 0 when the server gave none
  std::vector<Fetched> Msgs;  // newest arrival first
};

// What the caller wants of a mailbox it may already hold in part: which bodies to fetch, and the
// messages it keeps from an earlier fetch (their UIDs, under the UIDVALIDITY they belong to).
// Those need no header again: while the validity holds they come back with their UID, flags and
// size only, which travel in the round trip that opens the mailbox.
struct Want {
  std::function<bool(uint32_t uid)> body;  // whether to fetch a message's body; empty: every one
  uint32_t validity = 0;                   // the UIDVALIDITY the held UIDs belong to
  std::vector<uint32_t> held;              // UIDs whose headers the caller keeps

  Want() = default;
  Want(std::nullptr_t) {}
  template <typename F>
    requires(!std::same_as<std::remove_cvref_t<F>, Want> && std::is_invocable_r_v<bool, F, uint32_t>)
  Want(F f) : body(std::move(f)) {}
  bool operator()(uint32_t uid) const { return !body || body(uid); }
  // Whether only some bodies are wanted.
  explicit operator bool() const { return static_cast<bool>(body); }
};

// Called on the fetching thread with each message as soon as its body has arrived, while the
// server already sends the next ones; validity is the mailbox's UIDVALIDITY. It may take the
// body out of Raw (a message whose Raw is left stays in the result with it).
using Arrived = std::function<void(uint32_t validity, Fetched& f)>;

}  // namespace imap
