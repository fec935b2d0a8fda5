// IMAP: the accounts file and the known providers, one small IMAP4rev1 client over implicit TLS
// (password or OAuth sign-in), mailbox listing, fetching of the newest messages, and moving
// messages to the Trash.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "imap/conn.h"
#include "imap/types.h"
#include "net/net.h"

namespace imap {

// Reads accounts.txt; a missing or unreadable file gives no accounts. Never fails.
std::vector<Account> LoadAccounts(const std::string& path);
// The accounts of the text of an accounts file.
std::vector<Account> parseAccounts(std::string_view text);
// Replaces the file (mode 0600) with the given accounts. An account that would not read back as
// it is (a field with "|" or a line break, a name read as a comment, a password with blanks at
// either end, which reading trims) is refused and nothing is written.
base::Status SaveAccounts(const std::string& path, const std::vector<Account>& accounts);
// The provider for an address, and whether it came from the table of known providers.
std::pair<Provider, bool> ProviderFor(std::string_view address);
bool ValidAddress(std::string_view address);
// True for Microsoft's consumer mail domains (hotmail., outlook., live., msn.).
bool microsoftAddr(std::string_view address);
// Connects and signs in as a mail check would, then logs out at once.
base::Status Check(const base::Context& ctx, const Account& account, const net::RootPool& roots);

// Lists the mailboxes, opens mailbox ("" = INBOX) read-only and fetches the n newest messages,
// with bodies for those want accepts (all when want is empty), handing each body to arrived (when
// set) as it comes. The result may hold messages or mailboxes together with an error.
std::pair<Result, base::Status> Fetch(const base::Context& ctx, const Account& account,
                                      const net::RootPool& roots, const std::string& mailbox, int n,
                                      const Want& want, const Arrived& arrived = {});

// Gmail labels of one FETCH response text.
std::vector<std::string> labels(std::string_view text);
// Whether the account's server is Gmail's, whose mailboxes are labels: the fetch asks for each
// message's labels there only, and the inbox calls its mailboxes labels there only.
bool GmailHost(const Account& account);

// Moves the messages with these UIDs of mailbox ("" = INBOX) to the Trash (deletes them for good
// when mailbox is the Trash). validity 0 skips the test that the mailbox is unchanged. The
// messages of read (some of uids) were read on the tablet only: they are marked \Seen on their
// way, so that they show as read in the Trash too.
base::Status Trash(const base::Context& ctx, const Account& account, const net::RootPool& roots,
                   const std::string& mailbox, uint32_t validity,
                   const std::vector<uint32_t>& uids, const std::vector<uint32_t>& read = {});

// Puts a copy of a sent message (its whole bytes) into the account's Sent mailbox, marked as
// read, unless a message with messageID is already there (a server that files what it sends).
base::Status FileSent(const base::Context& ctx, const Account& account, const net::RootPool& roots,
                      std::string_view message, std::string_view messageID);

// A sign-in at the account's server, ready to file the copy of a message about to be sent: opened
// while the message goes out, so that filing it afterwards costs only the filing's own round
// trips. Closing (or destroying) it logs out.
class SentFiler {
 public:
  // Signs in, finds the Sent mailbox and asks whether the server takes literals unasked.
  static base::Result<SentFiler> Open(const base::Context& ctx, const Account& account,
                                      const net::RootPool& roots);
  // What FileSent does, on this sign-in.
  base::Status File(std::string_view message, std::string_view messageID);
  void Close();

  SentFiler(SentFiler&& o) noexcept { *this = std::move(o); }
  SentFiler& operator=(SentFiler&& o) noexcept {
    if (this == &o) return *this;
    Close();
    d_ = std::exchange(o.d_, std::nullopt);  // a moved-from filer has nothing left to close
    box_ = std::move(o.box_);
    literalPlus_ = o.literalPlus_;
    return *this;
  }
  ~SentFiler() { Close(); }

 private:
  SentFiler() = default;
  std::optional<dialed> d_;
  std::string box_;
  bool literalPlus_ = false;  // RFC 7888: the message follows its APPEND without waiting
};

// Whether the account's Sent mailbox holds a message with this Message-ID (UID SEARCH HEADER):
// how a reply whose sending was cut short learns that it left after all.
base::Result<bool> InSent(const base::Context& ctx, const Account& account,
                          const net::RootPool& roots, std::string_view messageID);

// "12,15,40", in the given order.
std::string uidSet(const std::vector<uint32_t>& uids);

// The module's two fixed errors.
base::Error NoTrashError();
base::Error MailboxChangedError();

}  // namespace imap
