// The per-flow records of the application: the reply being written, the accounts and sign-in
// screens, and the inbox's selection mode. Each flow's own code grows its record; the core only
// reads the few fields through which a multi-finger tap or a rotation must reach into a flow.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/mode.h"
#include "base/image.h"
#include "imap/types.h"
#include "ui/accounts.h"
#include "ui/reply.h"
#include "ui/ui.h"

namespace app {

// A point of a pen stroke, in render-buffer pixels.
struct point {
  int x = 0, y = 0;
  bool operator==(const point&) const = default;
};

// What the reply screens are writing.
enum class Draft {
  Reply,    // an answer to the open message
  New,      // a new message from the inbox: it needs no open message
  Forward,  // the open message passed on, with its stored PDFs
};

// reply: the state of the reply flow for the open message. It lives while the message stays open,
// so a half-written answer survives trips between the reply screens and the confirmation screen.
// A new message and a forward use the same screens; their addressees (and a new message's
// subject) were chosen before the text.
struct reply {
  Draft kind = Draft::Reply;
  Mode from = Mode::Inbox;  // the screen the confirmation was opened from; "< EDIT" returns there
  std::string text;         // the typed answer so far
  int layer = 0;            // keyboard layer: 0 lower case, 1 upper case, 2 digits and symbols
  std::string body;         // what is sent: the answer, a blank line and the quoted message
  std::string to, subject;  // its addressees (", " between them) and subject: fixed when it was
                            // reviewed, typed first for a new message
  bool all = false;          // the reply goes to everyone the message was sent to
  std::vector<std::string> cc;  // with all: the others, in Cc, fixed when it was reviewed
  std::vector<std::vector<point>> strokes;  // the handwriting, one list of points per stroke
  std::optional<base::Image> frame;         // the handwriting screen as last drawn, ink included
  ui::SketchLayout skLay;
  ui::ComposeLayout kbLay;
  ui::ConfirmLayout cfLay;
  ui::Rect dirty;            // the part of frame changed since it was last presented
  uint64_t kbShown = 0;      // the typed-reply buffer (Composed::Buffer) last presented;
                             // 0 when none is
  int kbLayer = 0;           // the keyboard layer in that image
  bool stroke = false;       // a pen stroke is in progress
  bool penTap = false;       // the pen went down outside the writing area: its lift is a tap
  std::chrono::steady_clock::time_point shown{};  // when frame was last presented
  std::optional<base::Image> ink;  // the handwriting picture for the confirmation screen
  std::string png;                 // the same picture as PNG, attached to the message
  std::vector<std::string> files;  // a forward's attached files as the confirmation lists them
  bool busy = false;               // a send is under way
  bool sent = false;               // the send succeeded
  bool copied = false;             // after sent: a copy is known to be in the Sent mailbox
  bool queued = false;             // with sent: it waits in the outbox instead
  std::string keptID;              // the reviewed reply's entry in the outbox, once kept
  std::string err;                 // why the last send failed, shown after "Not sent: "
  bool discardAsk = false;         // DISCARD of a refused reply waits for its confirming tap
  size_t keptRow = 3;              // the reply choices' row of "Send it again"; "Discard it" follows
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
  std::string send;    // the sending server, asked when the SMTP table does not know server
  std::string pass;
  imap::Provider prov;
  bool known = false;  // the provider table knew the address: no server step
  bool ownSend = false;  // the sending-server step is part of this wizard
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
  // Renaming a tab: after RENAME A TAB the next tap on a row picks the account, by address.
  bool renaming = false;
  std::string renameUser;
  std::string name;  // the tab's name as typed
};

// selection: the inbox's selection mode.
struct selection {
  bool on = false;
  std::map<uint32_t, bool> picked;  // ticked messages of the current mailbox, by UID
  // The mailbox (box key) and UID validity the ticks were made under: a UID names the ticked
  // message only under that validity.
  std::string box;
  uint32_t validity = 0;
  bool confirm = false;             // DELETE waits for its confirming tap
  bool busy = false;                // a deletion is running
};

}  // namespace app
