/*
 * Speaks SMTP to one server over a stream. Cmd writes a command line, and readReply builds a reply
 * from the lines that readLine cuts out of buf_, checking its code against what the step expects.
 * Hello fills ext_, which Mail, Auth and StartTLS then read. StartTLS points conn_ at the upgraded
 * stream and clears ext_ and helloDone_, so Hello runs again over TLS. Auth runs Hello itself when
 * none has been done yet. A code the step did not expect becomes ReplyError: of kind Refused for
 * 5xx and Failed for any other code.
 */
#include "mailout/smtp.h"

#include <array>

#include "absl/strings/ascii.h"
#include "absl/strings/escaping.h"
#include "base/text.h"
#include "mailout/encode.h"

namespace mailout::smtp {

namespace {

// A server's replies are outside input: a line longer than this, or a reply of more lines,
// ends the dialogue instead of growing without bound.
constexpr size_t kMaxLine = 2048;
constexpr int kMaxLines = 100;

// The number of digits in expect says how much of code must agree: 2 takes 200 to 299, 25 takes
// 250 to 259, 354 takes only itself, and 0 takes any code.
bool codeMatches(int expect, int code) {
  if (expect == 0) return true;
  if (expect < 10) return code / 100 == expect;
  if (expect < 100) return code / 10 == expect;
  return code == expect;
}

base::Error malformed() { return base::Error{"smtp: malformed answer from the mail server"}; }

}  // namespace

base::Error ReplyError(const Reply& r) {
  // Each digit is taken modulo 10, so the text is always three digits and a terminator; 535 gives
  // "535".
  char code[4] = {static_cast<char>('0' + r.code / 100 % 10),
                  static_cast<char>('0' + r.code / 10 % 10), static_cast<char>('0' + r.code % 10),
                  0};
  return base::Error{encode::Cat(code, " ", r.text),
                     r.code / 100 == 5 ? base::ErrorKind::Refused : base::ErrorKind::Failed};
}

base::Result<std::string> Client::readLine() {
  // Only the bytes read since the last search are searched for '\n' again.
  size_t scanned = 0;
  for (;;) {
    if (size_t nl = buf_.find('\n', scanned); nl != std::string::npos) {
      std::string line = buf_.substr(0, nl);
      buf_.erase(0, nl + 1);
      // A bare '\n' ends a line just as CRLF does.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    scanned = buf_.size();
    // The length is checked only when buf_ holds no line break, before the next read of up to 4096
    // bytes.
    if (buf_.size() > kMaxLine)
      return base::Fail("smtp: answer line from the mail server too long");
    std::array<char, 4096> chunk;
    const size_t n = PW_TRY(conn_->Read(chunk));
    buf_.append(chunk.data(), n);
  }
}

base::Result<Reply> Client::readReply(int expect) {
  Reply r;
  for (int i = 0;; ++i) {
    if (i == kMaxLines) return base::Fail("smtp: answer from the mail server too long");
    const std::string line = PW_TRY(readLine());
    // A reply line is three digits and then nothing, a space (the last line) or a dash (more lines
    // follow): "250-SIZE" goes on, and "250 OK" ends the reply.
    if (line.size() < 3 || (line.size() > 3 && line[3] != ' ' && line[3] != '-')) {
      return std::unexpected(malformed());
    }
    auto code = base::ParseDecimal<int>(std::string_view(line).substr(0, 3));
    // Three digits below 100, such as "099", are not a reply code.
    if (!code || *code < 100) return std::unexpected(malformed());
    if (i == 0) {
      r.code = *code;
    } else {
      // Every later line must repeat the first line's code.
      if (*code != r.code) return std::unexpected(malformed());
      r.text += '\n';
    }
    // The text starts after the fourth character, so "250 OK" adds "OK".
    if (line.size() > 4) r.text.append(line, 4);
    if (line.size() == 3 || line[3] == ' ') break;
  }
  if (!codeMatches(expect, r.code)) return std::unexpected(ReplyError(r));
  return r;
}

base::Result<Reply> Client::Cmd(int expect, std::string_view line) {
  // A line break inside a command would start a command of its own.
  if (line.find_first_of("\r\n") != std::string_view::npos) {
    return base::Fail("smtp: a command line must not hold a line break");
  }
  PW_TRY(conn_->Write(encode::Cat(line, "\r\n")));
  return readReply(expect);
}

base::Status Client::Greeting() {
  PW_TRY(readReply(220));
  return base::Ok();
}

base::Status Client::Hello() {
  auto ehlo = Cmd(250, "EHLO localhost");
  // Any failure of EHLO, refused or not, falls back to HELO, which leaves ext_ empty.
  if (!ehlo) {
    PW_TRY(Cmd(250, "HELO localhost"));
    helloDone_ = true;
    return base::Ok();
  }
  helloDone_ = true;
  // The lines after the first name one extension each, with its parameters after a blank.
  std::string_view rest = ehlo->text;
  bool first = true;
  while (!rest.empty() || first) {
    size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    // The first line names the server and is skipped. For "name\nSIZE 100\n8bitmime", ext_ gets
    // SIZE -> "100" and 8BITMIME -> "".
    if (first) {
      first = false;
      continue;
    }
    size_t sp = line.find(' ');
    std::string name(line.substr(0, sp));
    for (char& c : name) c = absl::ascii_toupper(static_cast<unsigned char>(c));
    ext_[name] = sp == std::string_view::npos ? "" : std::string(line.substr(sp + 1));
  }
  return base::Ok();
}

base::Status Client::StartTLS(const Upgrade& upgrade) {
  PW_TRY(Hello());
  if (!hasExt("STARTTLS")) {
    (void)Quit();
    return base::Fail("the mail server does not offer STARTTLS, so nothing was sent over the "
                      "unprotected connection", base::ErrorKind::Refused);
  }
  PW_TRY(Cmd(220, "STARTTLS"));
  // Bytes after the 220 came before the handshake, from anyone on the path; taking them as the
  // server's answers after it would let a stranger speak for the server (response injection).
  if (!buf_.empty()) {
    return base::Fail("the mail server answered before TLS began; the connection was dropped");
  }
  tls_ = PW_TRY(upgrade(*conn_));
  // From here on every command goes over tls_, which this client owns.
  conn_ = tls_.get();
  ext_.clear();
  helloDone_ = false;
  return Hello();
}

base::Status Client::Auth(Authenticator& a) {
  if (!helloDone_) PW_TRY(Hello());
  // The AUTH parameters, the mechanisms offered, are passed to the authenticator; they are empty
  // when the server named none.
  ServerInfo info{host_, hasExt("AUTH") ? ext_.at("AUTH") : ""};
  auto start = a.Start(info);
  if (!start) {
    (void)Quit();
    return std::unexpected(start.error());
  }
  const auto& [mech, initial] = *start;
  // Expecting any code lets the loop tell 334 and 235 from refusals. TrimSpace drops the trailing
  // blank when initial is empty, leaving "AUTH mech".
  auto r = Cmd(0, base::TrimSpace(encode::Cat("AUTH ", mech, " ", encode::Base64(initial))));
  for (;;) {
    if (!r) return std::unexpected(r.error());
    base::Status st;
    std::string challenge;
    std::optional<std::string> answer;
    // 334 carries a base64 challenge and asks for more. 235 is still shown to the authenticator,
    // with more false. Any other code fails.
    if (r->code == 334) {
      if (!absl::Base64Unescape(r->text, &challenge)) {
        st = base::Fail("smtp: the mail server's challenge is not base64");
      }
    } else if (r->code == 235) {
      challenge = r->text;  // the last reply is no challenge, just the server's words
    } else {
      st = std::unexpected(ReplyError(*r));
    }
    if (st) {
      auto next = a.Next(challenge, r->code == 334);
      if (next)
        answer = *next;
      else
        st = std::unexpected(next.error());
    }
    if (!st) {
      (void)Cmd(0, "*");  // cancels an exchange in progress; the answer does not matter
      (void)Quit();
      return st;
    }
    // No answer from the authenticator ends the sign-in with success.
    if (!answer) return base::Ok();
    r = Cmd(0, encode::Base64(*answer));
  }
}

base::Status Client::Mail(std::string_view from) {
  std::string line = encode::Cat("MAIL FROM:<", from, ">");
  if (hasExt("8BITMIME")) line += " BODY=8BITMIME";
  if (hasExt("SMTPUTF8")) line += " SMTPUTF8";
  PW_TRY(Cmd(250, line));
  return base::Ok();
}

base::Status Client::Rcpt(std::string_view to) {
  PW_TRY(Cmd(25, encode::Cat("RCPT TO:<", to, ">")));
  return base::Ok();
}

base::Status Client::Data(std::string_view message, bool* handedOver) {
  PW_TRY(Cmd(354, "DATA"));
  // Every line that starts with a dot gets one more, so no line of the message ends the data.
  std::string out;
  out.reserve(message.size() + 64);
  bool lineStart = true;
  for (size_t i = 0; i < message.size();) {
    // ".hi\r\n" goes out as "..hi\r\n".
    if (lineStart && message[i] == '.') out += '.';
    size_t nl = message.find('\n', i);
    size_t end = nl == std::string_view::npos ? message.size() : nl + 1;
    out.append(message.substr(i, end - i));
    // A last line without '\n' is copied as it stands and is closed below.
    lineStart = nl != std::string_view::npos;
    i = end;
  }
  // An empty message sends only ".\r\n".
  if (!message.empty() && !message.ends_with("\r\n")) out += "\r\n";
  out += ".\r\n";
  // This is set before the write. From then on, a failed write or a missing 250 leaves the caller
  // unable to tell whether the server took the message.
  if (handedOver) *handedOver = true;
  PW_TRY(conn_->Write(out));
  PW_TRY(readReply(250));
  return base::Ok();
}

base::Status Client::Quit() {
  PW_TRY(Cmd(221, "QUIT"));
  return base::Ok();
}

}  // namespace mailout::smtp
