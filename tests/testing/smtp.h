// A real SMTP server for tests, benchmarks and end-to-end runs: aiosmtpd (smtp_server.py beside
// this file) in a temporary folder on a free loopback port, with implicit TLS (or STARTTLS, or
// none: Mode) under a certificate of its own test CA and AUTH PLAIN for one user (XOAUTH2 too
// when given a token). Every message it accepts lands in its folder,
// where Messages() reads them back. A recipient named refused@... is refused with 550.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "net/net.h"
#include "testing/servers.h"

namespace testkit {

inline constexpr const char* kSMTPUser = "sender@example.org";
// A password with characters that must survive base64 and our quoting untouched.
inline constexpr const char* kSMTPPassword = "smtp pw \"q\" \\x";

// One message as the server received it.
struct Received {
  std::string from;                  // the envelope sender (MAIL FROM)
  std::vector<std::string> to;       // the envelope recipients accepted
  std::vector<std::string> options;  // the parameters of MAIL FROM (BODY=8BITMIME, SMTPUTF8)
  std::string data;                  // the message's bytes, dots unstuffed
};

// How the server secures its connections (smtp_server.py's MODE).
enum class SMTPMode {
  TLS,       // TLS from the first byte
  StartTLS,  // plain, STARTTLS required before anything but EHLO
  Plain,     // no TLS and no STARTTLS offered; AUTH taken in the clear
  Inject,    // STARTTLS, but a line follows the 220 before the handshake
};

class SMTPServer {
 public:
  explicit SMTPServer(std::string user = kSMTPUser, std::string password = kSMTPPassword,
                      SMTPMode mode = SMTPMode::TLS, std::string token = "");
  explicit SMTPServer(SMTPMode mode, std::string token = "")
      : SMTPServer(kSMTPUser, kSMTPPassword, mode, std::move(token)) {}
  ~SMTPServer();
  // Empty when the server runs; otherwise why it does not.
  const std::string& Failure() const { return failure_; }
  int Port() const { return port_; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  const std::string& User() const { return user_; }
  const std::string& Password() const { return password_; }
  // The roots that trust the server's certificate (the test CA alone).
  const net::RootPool& Roots() const { return roots_; }
  // The test CA's certificate as a PEM file, for clients that read files.
  const std::string& CAFile() const { return caFile_; }
  // Where the messages land (NNNN.eml with NNNN.json beside it).
  const std::string& Folder() const { return folder_; }
  // The messages received so far, in order.
  std::vector<Received> Messages() const;
  // Waits until at least n messages have arrived; false after timeout.
  bool WaitForMessages(size_t n,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
  // The server's own output: one line per message, and its errors.
  std::string Log() const;
  // Every byte the server received before TLS began (nothing in the TLS mode), and every byte
  // after.
  std::string ClearText() const;
  std::string SessionLog() const;
  // While offline, the server drops every connection at once, before its greeting.
  void SetOffline(bool offline) const;

 private:
  std::string user_, password_;
  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<Process> proc_;
  net::RootPool roots_;
  int port_ = 0;
  std::string caFile_, folder_, failure_;
};

}  // namespace testkit
