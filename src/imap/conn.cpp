// The IMAP client core: buffered reading of responses with their literals, tagged commands,
// the greeting, sign-in and capabilities. RFC 3501 (IMAP4rev1), RFC 7628 and Google's XOAUTH2.
#include "imap/conn.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "absl/strings/escaping.h"
#include "absl/synchronization/mutex.h"
#include "imap/text.h"

namespace imap {

namespace {

ABSL_CONST_INIT absl::Mutex limitsMu(absl::kConstInit);
Limits limits ABSL_GUARDED_BY(limitsMu);

}  // namespace

Limits CurrentLimits() {
  absl::MutexLock lock(&limitsMu);
  return limits;
}

void SetLimits(const Limits& l) {
  absl::MutexLock lock(&limitsMu);
  limits = l;
}

std::optional<Refused> AsRefused(const base::Error& e) {
  if (!e.Is(base::ErrorKind::Refused)) return std::nullopt;
  return Refused{e.text};
}

base::Status bufReader::fill() {
  const size_t n = PW_TRY(s_->Read(std::span<char>(buf_.data(), buf_.size())));
  pos_ = 0;
  end_ = n;
  return {};
}

base::Status bufReader::line(std::string& out, size_t max) {
  size_t taken = 0;
  for (;;) {
    if (pos_ == end_) {
      if (auto st = fill(); !st) return st;
    }
    const char* start = buf_.data() + pos_;
    const size_t avail = end_ - pos_;
    const void* lf = std::memchr(start, '\n', avail);
    const size_t n = lf ? static_cast<const char*>(lf) - start + 1 : avail;
    if (taken + n > max) return base::Fail("imap: response line too long");
    out.append(start, n);
    taken += n;
    pos_ += n;
    if (lf) return {};
  }
}

base::Status bufReader::bytes(std::string& out, size_t n) {
  const size_t first = std::min(n, end_ - pos_);
  out.append(buf_.data() + pos_, first);
  pos_ += first;
  if (first == n) return {};
  // Large literals (message bodies) go straight into the string, without the buffer and without
  // clearing the memory first.
  base::Status st;
  const size_t total = out.size() + (n - first);
  // The size handed to the callback may exceed the one asked for (libstdc++ 12), so it is not used.
  out.resize_and_overwrite(total, [&, at = out.size()](char* p, size_t) mutable {
    while (at < total) {
      auto got = s_->Read(std::span<char>(p + at, total - at));
      if (!got) {
        st = std::unexpected(got.error());
        break;
      }
      at += *got;
    }
    return at;
  });
  return st;
}

Conn::Conn(std::unique_ptr<net::Stream> s) : c(std::move(s)), r(c.get()), lim(CurrentLimits()) {}

namespace {

// The size a line ending in "{n}" announces, when it is a plain decimal; above the limit (or too
// long to be a size) it is SIZE_MAX.
std::optional<size_t> announced(std::string_view line) {
  if (line.empty() || line.back() != '}') return std::nullopt;
  const size_t open = line.rfind('{');
  if (open == std::string_view::npos) return std::nullopt;
  std::string_view digits = line.substr(open + 1, line.size() - open - 2);
  if (digits.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return std::nullopt;
    if (v > (SIZE_MAX - 9) / 10) return SIZE_MAX;
    v = v * 10 + static_cast<uint64_t>(ch - '0');
  }
  return static_cast<size_t>(v);
}

}  // namespace

base::Result<response> Conn::read() {
  response resp;
  size_t literalBytes = 0;
  for (;;) {
    std::string line;
    PW_TRY(r.line(line, lim.line));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (resp.text.size() + line.size() > lim.line) return base::Fail("imap: response too long");
    resp.text += line;
    auto n = announced(line);
    if (!n) return resp;
    // One response may carry several literals; together they stay within one literal's limit.
    // Past it the literal is not read, and its bytes must not be taken for responses either:
    // the command ends with this error.
    if (*n > lim.literal || literalBytes + *n > lim.literal) {
      return base::Fail("imap: response too long");
    }
    literalBytes += *n;
    std::string lit;
    PW_TRY(r.bytes(lit, *n));
    resp.literals.push_back(std::move(lit));
    resp.text += ' ';
  }
}

base::Result<std::string> Conn::send(std::string_view line) {
  // A line break inside an argument (a mailbox name sent by the server as a literal, a typed
  // password) would end the command early and start another one: such a command is not sent.
  if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
    return base::Fail("imap: a command cannot hold a line break");
  }
  ++tag;
  std::string t = "a";  // appended, not "a" + ...: GCC 12 reports a false -Wrestrict there
  t += std::to_string(tag);
  t += ' ';
  std::string wire = t;
  wire.append(line);
  wire += "\r\n";
  PW_TRY(c->Write(wire));
  return t;
}

replies Conn::collect(const std::string& t) {
  replies out;
  c->SetDeadline(base::Clock::now() + lim.command);
  for (;;) {
    auto resp = read();
    if (!resp) {
      out.err = std::unexpected(resp.error());
      return out;
    }
    if (resp->text.starts_with("+")) {
      // A continuation request (such as an XOAUTH2 error challenge) is answered with nothing.
      if (auto st = c->Write("\r\n"); !st) {
        out.err = st;
        return out;
      }
      continue;
    }
    if (resp->text.starts_with(t)) {
      std::string status = resp->text.substr(t.size());
      if (!base::StartsWithFold(status, "OK")) {
        out.err = std::unexpected(Refused{std::move(status)}.Err());
      }
      return out;
    }
    out.resps.push_back(std::move(*resp));
  }
}

replies Conn::command(std::string_view line) {
  c->SetDeadline(base::Clock::now() + lim.command);
  auto t = send(line);
  if (!t) {
    replies out;
    out.err = std::unexpected(t.error());
    return out;
  }
  return collect(*t);
}

base::Status Conn::signIn(const Account& account) {
  replies rep;
  if (account.Microsoft()) {
    if (account.Token.empty()) return base::Fail("not signed in", base::ErrorKind::NotSignedIn);
    std::string initial = "user=" + account.User + "\x01" + "auth=Bearer " + account.Token + "\x01\x01";
    rep = cmd("AUTHENTICATE XOAUTH2 %s", absl::Base64Escape(initial));
  } else {
    rep = cmd("LOGIN %s %s", quote(account.User), quote(account.Pass));
  }
  if (rep.err) return {};
  auto refused = AsRefused(rep.err.error());
  if (!refused) return rep.err;
  std::string_view why = refused->Reply;
  if (why.starts_with("NO")) why.remove_prefix(2);
  if (why.starts_with("BAD")) why.remove_prefix(3);
  why = base::TrimSpace(why);
  return base::Fail("sign-in refused (" + std::string(why) + ")", base::ErrorKind::SignInRefused);
}

std::set<std::string> Conn::caps() {
  std::set<std::string> out;
  auto rep = cmd("CAPABILITY");
  if (!rep.err) return out;
  for (const response& resp : rep.resps) {
    std::string_view t = resp.text;
    if (!t.starts_with("* CAPABILITY ")) continue;
    t.remove_prefix(13);
    for (std::string_view w : split(t, ' ')) {
      w = base::TrimSpace(w);
      if (!w.empty()) out.insert(upper(w));
    }
  }
  return out;
}

base::Status greet(Conn& conn) {
  conn.c->SetDeadline(base::Clock::now() + conn.lim.greeting);
  const response greeting = PW_TRY(conn.read());
  if (!greeting.text.starts_with("* OK") && !greeting.text.starts_with("* PREAUTH")) {
    return base::Fail("unexpected greeting: " + prefixChars(greeting.text, 60));
  }
  return {};
}

base::Result<std::unique_ptr<Conn>> NewConn(std::unique_ptr<net::Stream> stream) {
  auto conn = std::make_unique<Conn>(std::move(stream));
  PW_TRY(greet(*conn));
  return conn;
}

}  // namespace imap
