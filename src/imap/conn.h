// IMAP: one signed-in connection. A small IMAP4rev1 client for the few commands the mail reader
// needs; responses stay text lines (with their literals) that callers pick apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/strings/str_format.h"
#include "base/context.h"
#include "base/error.h"
#include "imap/types.h"
#include "net/net.h"

namespace imap {

// Time-outs and size limits of the client. The defaults are the product's values; tests may
// lower them so that a stalled peer or a huge message can be shown quickly.
struct Limits {
  base::Duration connect = std::chrono::seconds(20);   // TCP connect and TLS handshake
  base::Duration greeting = std::chrono::seconds(30);  // reading the greeting
  base::Duration command = std::chrono::seconds(90);   // one command and its whole reply
  int64_t partial = kPartialLimit;  // bodies above this size are fetched only this far
  size_t literal = 33554432;        // a literal announced above this is not read
  size_t line = 1 << 20;            // longest line of a response we accept
};
Limits CurrentLimits();
// Changes the limits of connections made from now on (tests only).
void SetLimits(const Limits& l);

// One untagged server response.
struct response {
  // The line(s) without line ends; after each literal a space and the following line's text.
  std::string text;
  std::vector<std::string> literals;  // contents of the response's literals, in order
};

// A tagged reply other than OK. As a base::Error it has kind Refused and the reply as its text.
struct Refused {
  std::string Reply;  // the tagged line after the tag and its space, e.g. "NO [ALERT] no such"
  base::Error Err() const { return base::Error{Reply, base::ErrorKind::Refused}; }
};
// The Refused behind an error, when it is one.
std::optional<Refused> AsRefused(const base::Error& e);

// What a command returns: the untagged responses collected, and its outcome. The responses are
// kept even when the command failed.
struct replies {
  std::vector<response> resps;
  base::Status err;
};

// Reads a stream through a fixed buffer.
class bufReader {
 public:
  explicit bufReader(net::Stream* s, size_t size = 65536) : s_(s), buf_(size) {}
  // Appends the next line, LF included, to out; fails past max bytes without an LF.
  base::Status line(std::string& out, size_t max);
  // Appends exactly n bytes to out.
  base::Status bytes(std::string& out, size_t n);

 private:
  base::Status fill();
  net::Stream* s_;
  std::vector<char> buf_;
  size_t pos_ = 0, end_ = 0;
};

class Conn {
 public:
  explicit Conn(std::unique_ptr<net::Stream> s);

  std::unique_ptr<net::Stream> c;
  bufReader r;
  int tag = 0;  // number of the last command sent
  Limits lim;

  // Reads one complete response with its literals.
  base::Result<response> read();
  // Sends one tagged command, formatted like absl::StrFormat, and collects its responses.
  template <typename... Args>
  replies cmd(const absl::FormatSpec<Args...>& format, const Args&... args) {
    return command(absl::StrFormat(format, args...));
  }
  replies command(std::string_view line);
  // The two halves of command, so that several commands can be on their way at once: send
  // writes one tagged command and returns its tag; collect reads the responses up to that tag's
  // completion. Commands are answered in the order they were sent.
  base::Result<std::string> send(std::string_view line);
  replies collect(const std::string& tag);

  // LOGIN with a password, or AUTHENTICATE XOAUTH2 with the account's token.
  base::Status signIn(const Account& account);
  // The server's capabilities, upper-cased; empty when the command fails.
  std::set<std::string> caps();

  // The selectable mailboxes, sorted for display.
  base::Result<std::vector<Box>> Boxes();
  // Opens mailbox read-only and fetches the n newest messages (Boxes stays empty).
  std::pair<Result, base::Status> Latest(const Account& account, const std::string& mailbox, int n,
                                         const Want& want, const Arrived& arrived = {});
  // Latest in two halves, so that other commands can share its first round trip: opening sends
  // EXAMINE and, when the caller holds messages, the fetch of their flags; latest reads the
  // answers and fetches the rest. Commands sent between the two are answered in between.
  struct opening {
    base::Result<std::string> examine;  // the tags of the commands sent
    std::optional<std::string> flags;
  };
  opening open(const Account& account, const std::string& mailbox, const Want& want);
  std::pair<Result, base::Status> latest(const opening& o, const Account& account, int n,
                                         const Want& want, const Arrived& arrived = {});
  // Fetches the bodies of the given messages, in that order, into their Raw; each message whose
  // command has completed with its body goes to arrived (when set) before the next reply is read.
  base::Status bodies(const std::vector<Fetched*>& wanted,
                      const std::function<void(Fetched&)>& arrived = {});

  // The name of the Trash mailbox, or NoTrashError.
  base::Result<std::string> trashBox();
  // Moves (or, in the Trash, deletes) the messages of mailbox; those of read, a part of uids, are
  // marked \Seen first.
  base::Status trash(const std::string& mailbox, uint32_t validity,
                     const std::vector<uint32_t>& uids, const std::vector<uint32_t>& read = {});
};

// Wraps an open stream, sets the greeting deadline and reads the greeting.
base::Result<std::unique_ptr<Conn>> NewConn(std::unique_ptr<net::Stream> stream);
// Reads the greeting of a new connection.
base::Status greet(Conn& conn);

// A signed-in connection and the function that ends it (LOGOUT, stop watching, close).
struct dialed {
  std::unique_ptr<Conn> conn;
  // Declared after conn so that, should a caller forget to call it, the context watcher it
  // holds is gone before the connection is.
  std::function<void()> close;
};
// Connects over TLS to the account's server, reads the greeting and signs in.
base::Result<dialed> dial(const base::Context& ctx, const Account& account,
                          const net::RootPool& roots);
// The address dial connects to: Host with ":993" added when it has no port.
std::string dialAddress(const std::string& host);

// "text" quoted for a command, backslashes and double quotes escaped.
std::string quote(std::string_view text);
std::string unquote(std::string_view text);
// Decodes a mailbox name from modified UTF-7; malformed runs stay as they are.
std::string utf7(std::string_view name);

}  // namespace imap
