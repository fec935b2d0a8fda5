// The demo's servers (Dovecot with the demo's mail, its two SMTP servers) for one end-to-end
// case: started in the rig's folder, their accounts.txt written into the program's data folder,
// stopped with the case.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

#include "e2e/harness.h"

namespace e2e {

class DemoServers {
 public:
  // Starts them and waits until they serve; port stays 0 when they did not come up.
  explicit DemoServers(Rig& rig);
  ~DemoServers();
  DemoServers(const DemoServers&) = delete;
  DemoServers& operator=(const DemoServers&) = delete;

  // What the SMTP servers printed of the messages they received so far.
  std::string received() const;
  // Waits until received() holds text; whether it came.
  bool waitReceived(const std::string& text, std::chrono::seconds timeout = std::chrono::seconds(30)) const;

  int port = 0;    // IMAP, TLS from the first byte
  int submit = 0;  // SMTP with STARTTLS: the Work account's own sending server
  int smtp = 0;    // SMTP with TLS from the first byte: where Home sends through the program's setting
  std::string password, ca, spare;

 private:
  pid_t pid_ = -1;
  std::string run_;
};

}  // namespace e2e
