// The screens of replying and of typing: the on-screen keyboard, the typed-reply screen, the
// handwriting screen with its pen nib, and the confirmation screen shown before anything is sent.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/image.h"
#include "ui/ui.h"

namespace ui {

// Keyboard layers. The accent layers hold the letters of European languages beyond ASCII, with
// the euro and pound signs; a hold on a letter opens them.
inline constexpr int LayerLower = 0, LayerUpper = 1, LayerSymbols = 2, LayerAccents = 3,
                     LayerAccentsUpper = 4;
// Keyboard kinds: what is being typed, which changes a few keys.
inline constexpr int KindReply = 0;    // reply text: "=", ",", space, NEW LINE
inline constexpr int KindAddress = 1;  // an e-mail address: "_", "@", ".com", CLEAR
inline constexpr int KindField = 2;    // a server name or a password: "_", "-", space, CLEAR

// The keys of one keyboard for the current geometry: 33 in four rows (10, 9, 9 and 5) for the
// letter and symbol layers; for an accent layer 61 in five lower rows in the same space (14, 14,
// 14, SHIFT and 12, and a bottom row of 6 with DEL). A layer outside 0 to 4 is taken as lower
// case, a kind outside 0 to 2 as a server name or password.
std::vector<Key> KeysFor(int layer, int kind);

// Whether a layer is one of the two accent layers.
inline bool AccentLayer(int layer) { return layer == LayerAccents || layer == LayerAccentsUpper; }

// The typed-reply screen's buttons and keys (the keys in KeysFor's order).
struct ComposeLayout {
  Rect Back;
  Rect Review;
  std::vector<Key> Keys;
};

// What Compose returns: the renderer's own typed-reply buffer, not a copy. While the envelope
// stays the same it is the same image, whose text band alone changed unless the layer did; a
// rebuilt buffer carries a new Buffer number. Changed covers the rows the call changed (the
// whole screen for a new buffer); it is empty when nothing did. Band is the text band: while the
// buffer and the layer stay the same, only its rows can change.
struct Composed {
  const base::Image& Image;
  ComposeLayout Layout;
  Rect Changed;
  Rect Band;
  uint64_t Buffer = 0;
};

// The handwriting screen's buttons.
struct SketchLayout {
  Rect Back;
  Rect Review;
  Rect Clear;  // CLEAR ALL
  Rect Undo;   // UNDO STROKE
};

// What the confirmation screen shows.
struct ConfirmView {
  std::string To;       // the address the reply goes to
  std::vector<std::string> Cc;  // the others it goes to, in Cc
  std::string Subject;  // the reply's subject
  std::string Body;     // the text to be sent: the answer, a blank line and the quoted message
  std::vector<std::string> Files;  // the names of the files a forward attaches
  std::string_view What = "reply";  // what is sent, as the screen names it: "reply" or "message"
  const base::Image* Ink = nullptr;  // the handwriting picture, or none
  bool Sending = false;              // the send is under way
  bool Sent = false;                 // the send succeeded, or the reply waits in the outbox
  bool Queued = false;               // with Sent: it waits in the outbox to be sent later
  std::string Err;                   // why the last send failed; empty when it did not
  // Shown once sent. The caller may word it for a provider whose server keeps no copy of what
  // it sends.
  std::string SentNote = "Sent. A copy is in your Sent mail.";
};

// The confirmation screen's buttons; Send is empty while sending and after sending.
struct ConfirmLayout {
  Rect Back;  // "< EDIT", or "< DONE" once sent
  Rect Send;
};

// The lines of the typed-text band: at most this many, the last one holding the caret.
int BandLines();
// Where the keyboard's band begins, 20 pixels above its first row of keys.
int KeyboardTop();

// One pen segment from (x0, y0) to (x1, y1), a dot when the ends coincide, in opaque black with a
// round nib 7 pixels across. Only pixels inside both the clip rectangle and the image change.
// Never allocates: it runs on every pen movement.
void Stroke(base::Image& img, int x0, int y0, int x1, int y1, const Rect& clip);

}  // namespace ui
