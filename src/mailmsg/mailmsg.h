// Message parsing: a fetched message becomes what the tablet shows and keeps (sender, subject,
// date, article blocks, pictures, attached PDFs, links to PDFs), within firm limits so that a
// hostile or huge message cannot exhaust the tablet. Also the few header fields every message
// needs, with or without its body.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "absl/time/time.h"
#include "article/block.h"
#include "base/error.h"
#include "base/zerotime.h"
#include "mailmsg/blocks.h"
#include "mailmsg/message.h"

namespace mailmsg {

// Limits on what one message may make the parser hold.
inline constexpr int kMaxDepth = 8;                   // nesting of multiparts and messages
inline constexpr size_t kMaxImages = 8;               // pictures kept per message
inline constexpr size_t kMaxImageBytes = 12'582'912;  // decoded bytes per picture
inline constexpr size_t kMaxFiles = 5;                // PDFs kept per message
inline constexpr size_t kMaxFileBytes = 41'943'040;   // decoded bytes per PDF
inline constexpr size_t kMaxTextBytes = 4'194'304;    // decoded text per text part
inline constexpr size_t kMaxBlockBytes = 60'000;      // block text per message
inline constexpr size_t kMaxLinks = 4;                // links gathered before further bodies
inline constexpr int kMinPictureWidth = 150;          // smaller pictures are spacers or trackers
inline constexpr int kMinPictureHeight = 100;
inline constexpr std::string_view kTooLong = "[The rest of this message is too long to show here.]";

// Image is one picture part of the message.
struct Image {
  std::string Name;  // its file name, possibly empty
  std::string CID;   // its Content-ID without white space and angle brackets
  std::string Data;  // the decoded picture

  bool operator==(const Image&) const = default;
};

// File is one PDF part of the message.
struct File {
  std::string Name;  // its file name, "document.pdf" when it has none
  std::string Data;  // the decoded document, beginning with "%PDF-"

  bool operator==(const File&) const = default;
};

// Parsed is a message as the tablet keeps it. Date is the zero time when the Date field is
// missing or invalid.
struct Parsed {
  std::string From;  // the display name, or the address when there is no name
  std::string Addr;  // the sender's address; empty when From does not parse
  std::string Subject;
  absl::Time Date = base::kZeroTime;
  std::vector<article::Block> Blocks;
  std::vector<std::string> Attach;  // attachments not kept: file names, or media types
  std::vector<Image> Images;
  std::vector<File> Files;
  std::vector<Link> Links;
};

// HeaderInfo is what the inbox row needs of any message.
struct HeaderInfo {
  std::string From;
  std::string Addr;
  std::string Subject;
  absl::Time Date = base::kZeroTime;
};

// Thread is what a reply needs: the message's ID, its References and where to reply.
struct Thread {
  std::string MessageID;   // white space removed, angle brackets kept
  std::string References;  // white space runs made single spaces
  std::string ReplyTo;     // the bare address of Reply-To's first mailbox
  std::vector<std::string> To, Cc;  // the bare addresses of the To and Cc lists, as given
};

// Parse reads a whole message. The only error is an unreadable top-level header; every fault in
// the body loses that part alone.
base::Result<Parsed> Parse(std::string_view raw);

// ParseHeader reads raw header fields; all empty when they cannot be read.
HeaderInfo ParseHeader(std::string_view header);

// ParseThread reads the reply fields of raw header fields; all empty when unreadable.
Thread ParseThread(std::string_view header);

// Header takes sender name, address, subject and date from an already read header.
HeaderInfo Header(const Fields& fields);

// decode reads an unstructured header value: raw 8-bit text as Latin-1, encoded words decoded,
// white space runs made single spaces, ends trimmed.
std::string decode(std::string_view text);

// legacy returns valid UTF-8 unchanged and reads anything else as ISO-8859-1.
std::string legacy(std::string_view text);

// pictureName tells a picture by its file name's extension.
bool pictureName(std::string_view name);

// parts is what the walk gathers from a message's MIME structure.
struct parts {
  std::vector<std::string> plain;  // decoded text/plain bodies
  std::vector<std::string> html;   // decoded text/html bodies
  std::vector<std::string> attach;
  std::vector<Image> images;
  std::vector<File> files;
};

// PartInfo is the header values that decide what a part is.
struct PartInfo {
  std::string_view contentType;
  std::string_view transferEncoding;
  std::string_view disposition;
  std::string_view contentID;
};

// walk adds what one part holds, descending into multiparts and enclosed messages.
void walk(parts& p, const PartInfo& info, std::string_view body, int depth);

// raw returns at most limit bytes of a transfer-decoded body; a decoding fault ends it quietly.
std::string raw(std::string_view body, std::string_view encoding, size_t limit);

// body returns the text of a text part, decoded from its transfer encoding and charset. Text
// without a charset, or in one nobody knows, is read as UTF-8 when it is valid UTF-8 and as
// windows-1252 otherwise, so no byte is lost.
std::string body(std::string_view body, std::string_view encoding, std::string_view charset);

// htmlBody is body for an HTML part, which may declare its charset in a <meta> element instead.
std::string htmlBody(std::string_view body, std::string_view encoding, std::string_view charset);

// decodeText turns a text part's transfer-decoded bytes into UTF-8, at most kMaxTextBytes.
std::string decodeText(std::string_view bytes, std::string_view charset);

// metaCharset returns the charset label that an HTML text declares in a <meta> element near its
// start, or "" when it declares none.
std::string metaCharset(std::string_view html);

// skipSpace is a byte stream over a text without its space, tab, CR and LF bytes. Read fills
// the buffer with data and returns how much; 0 only at the end of the text.
class skipSpace {
 public:
  explicit skipSpace(std::string_view in) : in_(in) {}
  size_t Read(char* out, size_t n);

 private:
  std::string_view in_;
};

}  // namespace mailmsg
