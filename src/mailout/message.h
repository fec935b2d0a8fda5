// Outgoing mail: the one reply the tablet sends, as the sending code and the reply screens see it,
// and as the outbox keeps it once built.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mailout {

// A file sent along, such as a forwarded message's PDF.
struct Attachment {
  std::string Name;  // its file name, UTF-8
  std::string Type;  // its media type, "application/pdf"
  std::string Data;  // its bytes
};

// What a forward shows of the message it passes on, each already in words.
struct Forwarded {
  std::string From;     // "Name <address>"
  std::string Date;     // as the reader's clock shows it
  std::string Subject;
  std::string To;       // its recipients, comma-separated
  std::string Text;     // its text, paragraphs separated by blank lines
};

// Message is one outgoing message: a reply, a forward or a new one. From, To and Cc are bare
// addresses (To may list several, see Recipients) and double as the SMTP envelope.
struct Message {
  std::string From;        // the account's address
  std::string To;          // the recipients, separated by ", " (see Recipients)
  std::string Subject;     // already carrying its "Re: "
  std::string Body;        // UTF-8, lines separated by "\n"
  std::string InReplyTo;   // Message-ID of the message answered, angle brackets included, or empty
  std::string References;  // References of the message answered, or empty
  std::string PNG;         // bytes of a picture to attach, or empty
  std::vector<std::string> Cc;  // the others a reply to all goes to
  std::vector<Attachment> Files;  // attached after the text (and the picture)
};

// A message already built, with its envelope: what the outbox keeps and sends as it is.
struct Outgoing {
  std::string From;
  std::string To;
  std::string_view Bytes;
  std::vector<std::string> Cc;  // further recipients of the envelope
};

}  // namespace mailout
