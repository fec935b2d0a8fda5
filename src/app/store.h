// The mail cache as the application holds it in memory: the cached mailboxes of every account,
// their messages, each account's mailbox list and the mailbox it shows.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "absl/time/time.h"
#include "article/block.h"
#include "imap/types.h"

namespace app {

// A PDF kept in the data directory's files folder.
struct SavedFile {
  std::string Name;  // the attachment's file name
  std::string Path;  // full path of the stored file
};

// Msg is one cached message. A zero time (absl::Time()) stands for "none".
struct Msg {
  uint32_t UID = 0;
  std::string From;     // the sender's name, or address
  std::string Addr;     // the sender's address
  std::string Subject;
  absl::Time Date;
  bool Unread = false;  // the server does not mark it \Seen
  bool Opened = false;  // opened on the tablet
  std::vector<article::Block> Blocks;
  std::vector<std::string> Attach;  // attachments that are not kept
  std::vector<std::string> Labels;  // Gmail labels
  std::vector<SavedFile> Files;
  std::map<std::string, bool> Saved;  // what was saved to the library: "email", a PDF, a link
  std::string MsgID;
  std::string Refs;
  std::string ReplyTo;
  absl::Time Replied;
  bool Cut = false;      // only the beginning of the body was fetched
  bool HasBody = false;  // the body has been fetched and parsed
};

// box is one cached mailbox: its UIDVALIDITY and its messages, newest arrival first.
struct box {
  uint32_t Validity = 0;
  std::vector<Msg> Msgs;
};

// The cache's format version; a cache of another version keeps headers but loses bodies.
inline constexpr int kStoreVersion = 5;

// saved is the whole cache, as mail.json holds it.
struct saved {
  int Version = kStoreVersion;
  absl::Time Updated;                                    // last check with a success; zero: never
  std::map<std::string, box> Boxes;                      // by box key
  std::map<std::string, std::vector<imap::Box>> Labels;  // by account User
  std::map<std::string, std::string> Current;            // by account User; missing: the inbox
};

// The key of a cached mailbox: the account's address, a NUL byte, and the mailbox name
// ("INBOX" for the inbox, which is stored as an empty name in Current).
std::string boxKey(const std::string& user, const std::string& mailbox);

}  // namespace app
