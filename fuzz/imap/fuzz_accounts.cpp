// accounts.txt of any content: every account read is usable, and saving then reading it back
// gives the same accounts.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "imap/imap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  auto accounts = imap::parseAccounts(text);
  for (const auto& a : accounts) {
    if (a.Host.empty() || a.User.empty() || (a.Pass.empty() && a.ClientID.empty())) __builtin_trap();
  }
  static const std::string path = "/tmp/fuzz_accounts." + std::to_string(getpid()) + ".txt";
  if (imap::SaveAccounts(path, accounts)) {
    auto back = imap::LoadAccounts(path);
    if (back != accounts) __builtin_trap();
  }
  return 0;
}
