// The outbox: replies that could not leave yet, kept in the data folder as the exact bytes that
// were built (so a reply sent later is the one the user confirmed, Date and Message-ID
// included), and sent again until the server takes them or the user discards them.
//
// A reply is never sent twice on purpose: it is marked as being sent before its dialogue starts,
// and one marked so (the program died, or the connection broke after the message was handed
// over) is first looked for by its Message-ID in the account's Sent mailbox. Where the provider
// keeps no copy there, it is sent again: a reply that arrives twice can be ignored by its
// reader, a reply that never arrives cannot even be noticed by its writer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/time/time.h"
#include "base/error.h"
#include "base/zerotime.h"

namespace mailout {

enum class Stage {
  Waiting,  // to be sent at the next chance
  Sending,  // its dialogue started; whether the server took it is not known
  Refused,  // the server refused it for good (5xx); kept until sent again or discarded
};

// One kept reply, as its entry file holds it.
struct Kept {
  std::string ID;         // the entry's name in the folder; oldest sorts first
  std::string Account;    // the address of the account that sends it
  std::string From, To;   // the envelope
  std::string MessageID;  // as the bytes give it, to look for in the Sent mailbox
  std::string Box;        // the mailbox key of the message replied to, with its
  uint32_t Validity = 0;  // UID validity and UID, for its Replied mark once sent
  uint32_t UID = 0;
  absl::Time Made = base::kZeroTime;  // when SEND was tapped
  Stage State = Stage::Waiting;
  std::string Refusal;  // the server's words, for Refused
  std::vector<std::string> Cc;  // the rest of the envelope; absent from older entries
  bool operator==(const Kept&) const = default;
};

// The folder of kept replies: ID.eml (the bytes) and ID.json (the entry), each written whole
// with mode 0600. An entry exists once its .json does; it is written after the bytes.
class Outbox {
 public:
  explicit Outbox(std::string dir) : dir_(std::move(dir)) {}

  // Keeps bytes and k (given a new ID, which is returned with it).
  base::Result<Kept> Put(Kept k, std::string_view bytes);
  // Every entry, oldest first; unreadable ones are skipped.
  base::Result<std::vector<Kept>> List() const;
  base::Result<std::string> Bytes(const Kept& k) const;
  // Rewrites k's entry (its stage and refusal).
  base::Status Mark(const Kept& k);
  // Takes the reply out: entry first, so no entry is ever left without its bytes.
  base::Status Remove(const std::string& id);

  // The right to send from this folder, held by one sender at a time across threads and
  // programs (an flock on a file of the folder). Released when destroyed.
  class Hold {
   public:
    explicit Hold(int fd) : fd_(fd) {}
    Hold(Hold&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Hold& operator=(Hold&&) = delete;
    ~Hold();

   private:
    int fd_;
  };
  // The hold, or nothing when another sender has it.
  std::optional<Hold> TryHold();

  const std::string& Dir() const { return dir_; }

 private:
  std::string dir_;
};

// What sending a kept reply needs from outside the folder.
struct Courier {
  // Sends the bytes as they are (Deliver); handedOver as there.
  std::function<base::Status(const Kept& k, std::string_view bytes, bool* handedOver)> Send;
  // Whether the account's Sent mailbox holds k's Message-ID; an error when that cannot be told.
  std::function<base::Result<bool>(const Kept& k)> InSent;
};

// What became of one reply in a Flush.
struct Outcome {
  Kept Reply;                       // its entry as it now stands
  bool Sent = false;                // it left (or was found in Sent) and is out of the outbox
  std::optional<base::Error> Err;  // why it did not
};

// Sends every reply that is not Refused, oldest first, and takes each one sent out of the
// outbox. Returns nothing, sending nothing, when another Flush holds the outbox.
std::vector<Outcome> Flush(Outbox& box, const Courier& courier);

}  // namespace mailout
