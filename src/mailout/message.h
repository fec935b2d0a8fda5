// Outgoing mail: the one reply the tablet sends, as the sending code and the reply screens see it,
// and as the outbox keeps it once built.
#pragma once

#include <string>
#include <string_view>

namespace mailout {

// Message is one outgoing reply. From and To are bare addresses and double as the SMTP envelope.
struct Message {
  std::string From;        // the account's address
  std::string To;          // the one recipient
  std::string Subject;     // already carrying its "Re: "
  std::string Body;        // UTF-8, lines separated by "\n"
  std::string InReplyTo;   // Message-ID of the message answered, angle brackets included, or empty
  std::string References;  // References of the message answered, or empty
  std::string PNG;         // bytes of a picture to attach, or empty
};

// A message already built, with its envelope: what the outbox keeps and sends as it is.
struct Outgoing {
  std::string From;
  std::string To;
  std::string_view Bytes;
};

}  // namespace mailout
