// The bytes of one outgoing reply: its headers in a fixed order, a quoted-printable text part,
// and the handwriting as an inline PNG after it when there is one. No HTML part.
#include <array>
#include <cmath>
#include <cstdio>

#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "base/text.h"
#include "base/utf8.h"
#include "mailout/encode.h"
#include "mailout/mailout.h"

namespace mailout {

namespace {

// Where a sender address gives no domain: a name under the reserved top-level domain.
constexpr std::string_view kPlaceholderDomain = "tolvane.invalid";

// Unicode white space as header values are split at: ASCII blanks, NEL, no-break space and the
// space separators of Unicode.
bool unicodeSpace(char32_t c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// The longest word a header may hold: folded onto a continuation line after its one blank, it
// still fits the 998 characters a line of a message may have.
constexpr size_t kMaxWord = 997;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whether every word of text fits a line when folded.
bool foldable(std::string_view text) {
  size_t run = 0;
  for (char c : text) {
    run = blank(c) ? 0 : run + 1;
    if (run > kMaxWord) return false;
  }
  return true;
}

// The message identifiers of a thread header, without those too long to fold: such a header
// line could not be written at all, and strict servers refuse the whole message for it. The
// thread loses one link; the reply still goes.
std::string foldableIDs(std::string_view ids) {
  std::string out;
  for (size_t i = 0; i < ids.size();) {
    while (i < ids.size() && blank(ids[i])) ++i;
    size_t end = i;
    while (end < ids.size() && !blank(ids[end])) ++end;
    if (end > i && end - i <= kMaxWord) {
      if (!out.empty()) out += ' ';
      out.append(ids.substr(i, end - i));
    }
    i = end;
  }
  return out;
}

// Bare addresses as one list of a header.
std::string joined(const std::vector<std::string>& addresses) {
  std::string out;
  for (const std::string& a : addresses) {
    if (!out.empty()) out += ", ";
    out += a;
  }
  return out;
}

void header(std::string& out, std::string_view name, std::string_view value) {
  std::string v = clean(value);
  if (v.empty()) return;
  out += encode::Fold(encode::Cat(name, ": ", v));
  out += "\r\n";
}

// The body with every line break as CRLF, whichever form it came in.
std::string crlf(std::string_view body) {
  std::string out;
  out.reserve(body.size() + body.size() / 16 + 2);
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') continue;
    if (body[i] == '\n') out += '\r';
    out += body[i];
  }
  return out;
}

void textPart(std::string& out, std::string_view body) {
  out +=
      "Content-Type: text/plain; charset=utf-8\r\n"
      "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
  out += encode::QuotedPrintable(crlf(body));
  out += "\r\n";
}

// bytes in base64, full lines of 76 while more than one line's worth remains; the last 1 to 76
// characters close it.
void base64Lines(std::string& out, std::string_view bytes) {
  const std::string b64 = encode::Base64(bytes);
  std::string_view rest = b64;
  while (rest.size() > 76) {
    out.append(rest.substr(0, 76)).append("\r\n");
    rest.remove_prefix(76);
  }
  out.append(rest).append("\r\n");
}

// Whether t is a plain type/subtype of token characters, safe to write as it is.
bool mediaType(std::string_view t) {
  const size_t slash = t.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == t.size() || t.size() > 100) return false;
  for (size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    const bool token = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '+' || c == '.';
    if (!token && i != slash) return false;
  }
  return true;
}

}  // namespace

std::string clean(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool gap = false;
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    const char32_t c = base::NextChar(text, i);
    if (unicodeSpace(c)) {
      gap = true;
      continue;
    }
    if (gap && !out.empty()) out += ' ';
    gap = false;
    out.append(text.substr(start, i - start));  // the bytes as they were, valid or not
  }
  return out;
}

std::string id(std::string_view from) {
  const size_t at = from.rfind('@');
  const std::string_view domain =
      at == std::string_view::npos ? kPlaceholderDomain : from.substr(at + 1);
  return encode::Cat("<", encode::RandomHex(12), ".",
                     std::to_string(absl::ToUnixSeconds(absl::Now())), "@", domain, ">");
}

std::string Build(const Message& m, absl::Time t, absl::TimeZone zone) {
  std::string out;
  size_t files = 0;
  for (const Attachment& f : m.Files) files += f.Data.size() + 512;
  out.reserve(m.Body.size() * 11 / 10 + (m.PNG.size() + files) * 14 / 10 + 2048);
  header(out, "From", m.From);
  header(out, "To", m.To);
  header(out, "Cc", joined(m.Cc));
  std::string subject = clean(m.Subject);
  // Encoded words are short, so a word too long to fold is sent as several.
  if (encode::NeedsEncoding(subject) || !foldable(subject)) subject = clean(encode::QWords(subject));
  header(out, "Subject", subject);
  header(out, "Date", absl::FormatTime("%a, %d %b %Y %H:%M:%S %z", t, zone));
  header(out, "Message-ID", id(m.From));
  header(out, "In-Reply-To", foldableIDs(m.InReplyTo));
  // The message answered joins its own thread list.
  header(out, "References", foldableIDs(encode::Cat(m.References, " ", m.InReplyTo)));
  header(out, "MIME-Version", "1.0");
  header(out, "X-Mailer", "Penwick (reMarkable)");
  if (m.PNG.empty() && m.Files.empty()) {
    textPart(out, m.Body);
    return out;
  }

  const std::string boundary = "tolvane-" + encode::RandomHex(9);
  out += encode::Cat("Content-Type: multipart/mixed; boundary=\"", boundary, "\"\r\n\r\n--",
                     boundary, "\r\n");
  textPart(out, m.Body);
  if (!m.PNG.empty()) {
    out += encode::Cat("--", boundary,
                       "\r\nContent-Type: image/png; name=\"handwritten-reply.png\"\r\n"
                       "Content-Disposition: inline; filename=\"handwritten-reply.png\"\r\n"
                       "Content-Transfer-Encoding: base64\r\n\r\n");
    base64Lines(out, m.PNG);
  }
  for (const Attachment& f : m.Files) {
    // A name is outside text: it may hold anything, a line break included, and stays one value.
    const std::string name = clean(f.Name);
    const std::string type = mediaType(f.Type) ? f.Type : "application/octet-stream";
    out += encode::Cat("--", boundary, "\r\nContent-Type: ", type, encode::Param("name", name),
                       "\r\nContent-Disposition: attachment", encode::Param("filename", name),
                       "\r\nContent-Transfer-Encoding: base64\r\n\r\n");
    base64Lines(out, f.Data);
  }
  out += encode::Cat("--", boundary, "--\r\n");
  return out;
}

std::string ForwardBody(std::string_view text, const Forwarded& f) {
  std::string out(base::TrimSpace(text));
  if (!out.empty()) out += "\n\n";
  out += "---------- Forwarded message ----------\n";
  const std::pair<std::string_view, const std::string*> fields[] = {
      {"From", &f.From}, {"Date", &f.Date}, {"Subject", &f.Subject}, {"To", &f.To}};
  for (const auto& [name, value] : fields) {
    const std::string v = clean(*value);
    if (!v.empty()) out += encode::Cat(name, ": ", v, "\n");
  }
  out += "\n";
  out += f.Text;
  if (!out.ends_with('\n')) out += '\n';
  return out;
}

std::string FwdSubject(std::string_view subject) {
  std::string_view s = base::TrimSpace(subject);
  if (base::StartsWithFold(s, "fwd:") || base::StartsWithFold(s, "fw:")) return std::string(s);
  return encode::Cat("Fwd: ", s);
}

base::Status AttachmentsFit(const Message& m) {
  size_t total = 0;
  for (const Attachment& f : m.Files) total += f.Data.size();
  return FilesFit(total);
}

base::Status FilesFit(size_t total) {
  if (total <= kMaxAttachments) return base::Ok();
  char size[32];
  // Rounded up, so a total just over the limit never reads as the limit itself.
  std::snprintf(size, sizeof size, "%.1f MB", std::ceil(static_cast<double>(total) / 1e5) / 10);
  return base::Fail(encode::Cat("the attached files come to ", size,
                                ", more than the 20 MB mail servers usually take in one message"),
                    base::ErrorKind::TooLarge);
}

}  // namespace mailout
