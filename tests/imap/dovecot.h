// A real Dovecot IMAP server for tests and benchmarks: started once in a temporary folder with
// its own configuration on a free loopback port (implicit TLS, certificate from a test CA), with
// password users and special-use Trash and Sent folders. Three local addresses offer three
// capability sets: 127.0.0.1 everything (MOVE, UIDPLUS, LITERAL+), 127.0.0.2 UIDPLUS without
// MOVE or LITERAL+, 127.0.0.3 LITERAL+ alone.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "net/net.h"
#include "imap/imap.h"
#include "testing/servers.h"

namespace imaptest {

inline constexpr const char* kFullCaps = "127.0.0.1";
inline constexpr const char* kUIDPlusOnly = "127.0.0.2";
inline constexpr const char* kNoMoveNoUIDPlus = "127.0.0.3";

// A password with every character that quoting must handle.
inline constexpr const char* kPassword = "pw \"q\" \\x";

class Dovecot {
 public:
  Dovecot();
  ~Dovecot();
  // Empty when the server runs; otherwise why it does not.
  const std::string& Failure() const { return failure_; }
  int Port() const { return port_; }
  const net::RootPool& Roots() const { return roots_; }
  // The test CA's certificate as a PEM file, for clients that read files.
  const std::string& CAFile() const { return caFile_; }
  // An account on the server at the given local address. Every address under example.org is a
  // user with kPassword; a test takes a name of its own so that it starts from empty mailboxes.
  imap::Account Account(const std::string& user, const std::string& ip = kFullCaps) const;
  std::string Log() const;

 private:
  std::unique_ptr<testkit::TempDir> dir_;
  std::unique_ptr<testkit::Process> proc_;
  net::RootPool roots_;
  int port_ = 0;
  std::string caFile_;
  std::string failure_;
};

// One message to put into a mailbox.
struct Seed {
  std::string raw;
  std::string flags;  // e.g. "\\Seen"
  std::string date;   // INTERNALDATE text, e.g. " 1-Jan-2026 10:00:00 +0000"; empty for now
};
// A plain message of about size bytes with the given subject.
std::string Message(const std::string& subject, size_t size = 400);
// Creates mailbox (unless it is INBOX or exists) and appends the messages.
base::Status Put(const Dovecot& d, const imap::Account& a, const std::string& mailbox,
                 const std::vector<Seed>& msgs);
// Creates mailboxes.
base::Status Create(const Dovecot& d, const imap::Account& a, const std::vector<std::string>& names);

// A stream that records what the client writes, around a real one.
class recordStream : public net::Stream {
 public:
  recordStream(std::unique_ptr<net::Stream> s, std::shared_ptr<std::string> out)
      : s_(std::move(s)), out_(std::move(out)) {}
  base::Result<size_t> Read(std::span<char> buf) override { return s_->Read(buf); }
  base::Status Write(std::string_view data) override {
    out_->append(data);
    return s_->Write(data);
  }
  void SetDeadline(std::optional<base::TimePoint> t) override { s_->SetDeadline(t); }
  void Close() override { s_->Close(); }

 private:
  std::unique_ptr<net::Stream> s_;
  std::shared_ptr<std::string> out_;
};

// A signed-in connection whose commands are recorded into *written (sign-in excluded).
base::Result<std::unique_ptr<imap::Conn>> Recorded(const Dovecot& d, const imap::Account& a,
                                                   std::shared_ptr<std::string> written);

}  // namespace imaptest
