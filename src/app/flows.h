// The per-flow records of the application: the reply being written, the accounts and sign-in
// screens, and the inbox's selection mode. Each flow's own code grows its record; the core only
// reads the few fields through which a multi-finger tap or a rotation must reach into a flow.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "base/image.h"
#include "imap/types.h"
#include "ui/accounts.h"

namespace app {

// reply: the state of the reply flow for the open message.
struct reply {
  std::optional<base::Image> frame;        // the handwriting screen as last drawn, ink included
  uint64_t kbShown = 0;                    // generation (Renderer::cGen) of the typed-reply image
                                           // last presented; 0 when none is
  bool busy = false;                       // a send is under way
};

// acctState: the state of the accounts and sign-in screens.
struct acctState {
  ui::AccountsLayout lay;
  ui::FieldLayout flay;
  ui::SignInLayout slay;
  int confirm = -1;                    // the account whose REMOVE asks "SURE?"; -1 for none
  std::map<std::string, std::string> result;  // last test text, by lower-cased address
  std::map<std::string, bool> bad;            // whether that text reports a problem
  std::string note;                    // shown first under the accounts list
  // The add-account wizard.
  std::string email;
  std::string server;
  std::string pass;
  imap::Provider prov;
  bool known = false;  // the provider table knew the address: no server step
  int layer = 0;       // keyboard layer: 0 lower case, 1 upper case, 2 digits and symbols
  std::string err;     // shown under the field
  bool busy = false;   // a new account's password is being tried
  // The Microsoft sign-in.
  std::string signAddr;
  std::string code;
  std::string url;
  std::string status;
  bool signBad = false;
  bool signDone = false;
  std::function<void()> cancel;  // cancels the running sign-in; empty when none
  int64_t gen = 0;               // raised on every start and abandonment of a sign-in
};

// selection: the inbox's selection mode.
struct selection {
  bool on = false;
  std::map<uint32_t, bool> picked;  // ticked messages of the current mailbox, by UID
  bool confirm = false;             // DELETE waits for its confirming tap
  bool busy = false;                // a deletion is running
};

}  // namespace app
