// The mail cache as the application holds it in memory, and mail.json that keeps it: the cached
// mailboxes of every account, their messages, each account's mailbox list and the mailbox it
// shows. The store knows nothing of screens; the data folder's files are in folder.h.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "absl/time/time.h"
#include "article/block.h"
#include "base/zerotime.h"
#include "imap/types.h"
#include "mailmsg/blocks.h"
#include "store/body.h"

namespace store {

// A PDF kept in the data directory's files folder.
struct SavedFile {
  std::string Name;  // the attachment's file name
  std::string Path;  // full path of the stored file

  bool operator==(const SavedFile&) const = default;
};

// Msg is one cached message. The zero time (base::kZeroTime) stands for "none".
struct Msg {
  uint32_t UID = 0;
  std::string From;     // the sender's name, or address
  std::string Addr;     // the sender's address
  std::string Subject;
  absl::Time Date = base::kZeroTime;
  bool Unread = false;  // the server does not mark it \Seen
  bool Opened = false;  // opened on the tablet
  bool Answered = false;  // the server marks it \Answered (a reply went out from elsewhere too)
  Body Blocks;
  std::vector<std::string> Attach;  // attachments that are not kept
  std::vector<std::string> Labels;  // Gmail labels
  std::vector<SavedFile> Files;
  std::vector<mailmsg::Link> Links;  // links to PDFs found in the body
  std::map<std::string, bool> Saved;  // what was saved to the library: "email", a PDF, a link
  std::string MsgID;
  std::string Refs;
  std::string ReplyTo;
  // The bare addresses it was sent to, for a reply to all; empty in a cache written before
  // they were kept, until the message is fetched again.
  std::vector<std::string> To, Cc;
  absl::Time Replied = base::kZeroTime;
  // When the reply sent at Replied was written, if it waited in the outbox; else zero.
  absl::Time Written = base::kZeroTime;
  bool Cut = false;      // only the beginning of the body was fetched
  bool HasBody = false;  // the body has been fetched and parsed

  bool operator==(const Msg&) const = default;
};

// box is one cached mailbox: its UIDVALIDITY and its messages, newest arrival first.
struct box {
  uint32_t Validity = 0;
  std::vector<Msg> Msgs;

  bool operator==(const box&) const = default;
};

// The cache's format version; a cache of another version keeps headers but loses bodies.
inline constexpr int kStoreVersion = 5;

// saved is the whole cache, as mail.json holds it.
struct saved {
  int Version = kStoreVersion;
  absl::Time Updated = base::kZeroTime;  // last check with a success; zero: never
  std::map<std::string, box> Boxes;                      // by box key
  std::map<std::string, std::vector<imap::Box>> Labels;  // by account User
  std::map<std::string, std::string> Current;            // by account User; missing: the inbox
};

// The key of a cached mailbox: the account's address, a NUL byte, and the mailbox name
// ("INBOX" for the inbox, which is stored as an empty name in Current).
std::string boxKey(const std::string& user, const std::string& mailbox);
// The key of one message: box key, "|", validity, "|", UID. Stored pictures and PDFs are named
// after keys built on it, so fetching the same message again rewrites the same files.
std::string msgKey(const std::string& boxKey, uint32_t validity, uint32_t uid);

// mail.json in exact bytes: one compact object, record fields in declaration order, table keys
// sorted, empty optional fields left out, times in RFC 3339 (UTC, "Z").
std::string encodeSaved(const saved& s);

// The cache a mail.json text holds, by the loading rules: text that is not JSON of this shape,
// or has no "Boxes" table, gives the empty cache; null lists and tables read as empty; a cache of
// another version keeps every message's header but loses its body (and its Updated time, so the
// next start checks mail at once).
saved decodeSaved(std::string_view text);

// The cache in the file at path; the empty cache when it is missing or unreadable.
saved loadSaved(const std::string& path);

}  // namespace store
