// The application controller: the one record that holds the running application's state behind
// one lock, and the dispatch of every finger and pen gesture on the screen that is showing.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "app/flows.h"
#include "app/mode.h"
#include "app/records.h"
#include "app/settings.h"
#include "app/tasks.h"
#include "base/context.h"
#include "base/error.h"
#include "base/image.h"
#include "imap/types.h"
#include "mailmsg/mailmsg.h"
#include "mailout/message.h"
#include "mailout/outbox.h"
#include "msauth/msauth.h"
#include "ui/doc.h"
#include "ui/accounts.h"
#include "ui/inbox.h"
#include "ui/settings.h"
#include "ui/ui.h"

namespace net {
class RootPool;
}

namespace app {

// The screens (app/screen.h) name the application's lock in their annotations, so they come
// after App, and App knows them by name only.
class Screen;

// Display is where finished screens go. Every call comes with the application lock held, so a
// display needs no lock of its own.
class Display {
 public:
  virtual ~Display() = default;
  // Asks for a flashing refresh of the whole panel.
  virtual void DeepRefresh() = 0;
  // Shows a whole rendered image of the render buffer's size.
  virtual void Present(const base::Image& img) = 0;
};

// rectDisplay is an optional capability of a Display: show only one rectangle of an image.
class rectDisplay {
 public:
  virtual ~rectDisplay() = default;
  virtual void PresentRect(const base::Image& img, const ui::Rect& r) = 0;
};

// fastDisplay is an optional capability of a Display: Fast(true) selects the refresh mode for
// typing and handwriting, Fast(false) the one for moving between screens.
class fastDisplay {
 public:
  virtual ~fastDisplay() = default;
  virtual void Fast(bool on) = 0;
};

// Fetcher fetches the newest count messages of one mailbox ("" is the inbox), with the bodies of
// those want accepts; it may hand each body to arrived as it comes, or leave all in the result.
// Messages or a mailbox list may come back together with an error.
using Fetcher = std::function<std::pair<imap::Result, base::Status>(
    const base::Context& ctx, const imap::Account& account, const std::string& mailbox,
    int count, const imap::Want& want, const imap::Arrived& arrived)>;
// Checker tests that an account signs in.
using Checker = std::function<base::Status(const base::Context& ctx, const imap::Account& account)>;
// Sent is what a sent reply left behind: whether a copy is known to be in the account's Sent
// mailbox, which decides what the confirmation screen may claim.
struct Sent {
  bool Copied = false;
};
// Deliverer sends a reply already built, as the outbox keeps it, from an account. handedOver is
// set once the message started on its way to the server: a failure after that leaves unknown
// whether the server took it.
using Deliverer = std::function<base::Result<Sent>(const base::Context& ctx, const imap::Account& account,
                                                   const mailout::Outgoing& o, bool* handedOver)>;
// SentHolds tells whether the account's Sent mailbox holds a message with this Message-ID.
using SentHolds = std::function<base::Result<bool>(const base::Context& ctx, const imap::Account& account,
                                                   const std::string& messageID)>;
// Deleter moves messages of a mailbox ("" is the inbox) to the Trash; validity guards against a
// mailbox that changed meanwhile. read names those of uids that were read on the tablet only, so
// that they stay read in the Trash.
using Deleter = std::function<base::Status(const base::Context& ctx, const imap::Account& account,
                                           const std::string& mailbox, uint32_t validity,
                                           const std::vector<uint32_t>& uids,
                                           const std::vector<uint32_t>& read)>;

// SignIn is the Microsoft device-code sign-in as the accounts screens drive it.
class SignIn {
 public:
  virtual ~SignIn() = default;
  virtual std::string ClientID() = 0;
  // Waits until the user has approved the code, then keeps the tokens for user.
  virtual base::Status Finish(const base::Context& ctx, const msauth::Code& code,
                              const std::string& user) = 0;
  // Drops the tokens kept for user.
  virtual void Forget(const std::string& user) = 0;
  // Requests a device code to show.
  virtual base::Result<msauth::Code> Start(const base::Context& ctx) = 0;
};

// One header of an HTTP request: name and value.
using httpHeader = std::pair<std::string, std::string>;

// httpReply is what a GET answered: the final status (after redirects), the body, of which at
// most the requested number of bytes were read, and the file name the server gave it.
struct httpReply {
  int Status = 0;
  std::string Body;
  std::string FileName;  // the "filename" parameter of Content-Disposition; empty when none
};

// HTTPGet sends one GET with the headers, follows redirects, and reads at most limit bytes of the
// body. A larger body fails with kind TooLarge, an answer that breaks off with kind CutOff. The
// time limit covers the body too: a context with a deadline sets it; without one the client's own
// limit applies (25 seconds for the default client), so a caller with a longer budget of its own,
// such as a PDF download, gets it.
using HTTPGet = std::function<base::Result<httpReply>(
    const base::Context& ctx, const std::string& url, const std::vector<httpHeader>& headers,
    size_t limit)>;

// NewHTTP makes the program's HTTP client on the network module's: 25 seconds for a whole
// exchange unless the caller's context brings a deadline of its own. Null roots means the
// program's root pool; refuse names the addresses that neither it nor a redirect may reach.
HTTPGet NewHTTP(const net::RootPool* roots = nullptr, net::Refuse refuse = {});

// fetchedPDF is a downloaded PDF: its bytes from "%PDF-" on, and the file name the server gave
// it (empty when none).
struct fetchedPDF {
  std::string Data;
  std::string Name;
};

// The largest linked PDF taken (60 MB), and the time a download may take.
inline constexpr size_t kPDFLimit = 62'914'560;
inline constexpr base::Duration kPDFBudget = std::chrono::seconds(90);

// msgRef names a cached message by its mailbox's key, the mailbox's UID validity and its UID:
// what a background task keeps instead of a pointer or an index, which a mail check or a
// deletion may change meanwhile.
struct msgRef {
  std::string box;
  uint32_t validity = 0;
  uint32_t uid = 0;
};

// delivered is what one pass over the outbox did: each reply's outcome, whether a copy of each
// one sent is known to be in its Sent mailbox (by ID), and what is left in the outbox.
struct delivered {
  std::vector<mailout::Outcome> outcomes;
  std::map<std::string, bool> copied;
  std::vector<mailout::Kept> left;
};

// Sends what waits in the outbox folder dir (without mu): each reply from its account, found by
// address among accounts.
delivered deliverKept(const base::Context& ctx, const std::string& dir,
                      const std::vector<imap::Account>& accounts, const Deliverer& deliver,
                      const SentHolds& inSent);
// The inbox's status part for the replies waiting in the outbox; "" when none waits.
std::string waitingNote(const std::vector<mailout::Kept>& kept);
// The closing note's part for a reply to the message ref that is still in the outbox, waiting or
// refused; "" when there is none.
std::string keptNote(const std::vector<mailout::Kept>& kept, const msgRef& ref, absl::TimeZone loc);

// Config is filled by the start-up code; New gives the empty fields their defaults.
struct Config {
  std::string DataDir;
  std::vector<imap::Account> Accounts;  // in file order; an account's index is its tab
  Fetcher Fetch;
  std::optional<absl::TimeZone> Loc;  // dates are shown in it; default: the device's zone
  int Keep = 0;                       // newest messages kept per mailbox; default 50
  std::function<void()> OnExit;       // the EXIT button; optional
  // Replies: built, kept in the outbox (DataDir/outbox) and sent from there by Deliver; without
  // it replying is not offered. InSent finds a reply whose earlier sending was cut short; without
  // it such a reply is sent again.
  Deliverer Deliver;
  SentHolds InSent;
  std::vector<std::string> Replies;  // ready-made answers
  absl::Duration Stale;              // cache age that makes Start check mail; default 15 min
  // Whether web pictures are downloaded, unless settings.json says otherwise.
  bool WebImages = false;
  // What one minute of the periodic mail check's setting lasts; default a minute. Tests shorten it.
  absl::Duration CheckMinute;
  HTTPGet HTTP;  // downloads of linked PDFs; without it nothing is downloaded
  // Web pictures, whose addresses the sender of a mail chooses: by default a client that refuses
  // this machine and its local network (net::LocalAddress), so a mail cannot make the tablet
  // call into the home network. Without it no web picture is downloaded.
  HTTPGet Pictures;
  std::string Library;  // the tablet's document library; default the standard folder
  std::string AccountsPath;
  Checker Check;
  // Tests that an account signs in at the sending server it names itself (its SMTP field); the
  // add-account flow tries it after Check. Without it that second sign-in is not tried.
  Checker CheckSend;
  std::shared_ptr<app::SignIn> SignIn;  // absent without a Microsoft client ID
  Deleter Delete;                       // without it selection is not offered
  // Desktop only: the SMTP server ("host:port") every reply goes through, instead of the one of
  // the account's provider. Empty on the tablet.
  std::string SendVia;
  // While replies wait in the outbox, the outbox is tried again after each of these in turn, the
  // last one repeated; default 1, 2, 5 and 10 minutes. Tests shorten them.
  std::vector<absl::Duration> Retry;
  // The current time; default the system's clock. Tests fix it to see dates and ages exactly.
  std::function<absl::Time()> Clock;
};

inline constexpr int kDefaultKeep = 50;
// Between the parts of a status line.
inline constexpr char kStatusJoin[] = "  \u00b7  ";
// The status line's part when mail.json could not be written, before the reason.
inline constexpr char kNotWritten[] = "Could not write mail.json: ";
// The status line after a check dropped the message that was open.
inline constexpr char kLostOpen[] = "The message you had open is no longer in this mailbox.";
inline const absl::Duration kDefaultStale = absl::Minutes(15);
inline constexpr char kDefaultLibrary[] = "/home/root/.local/share/remarkable/xochitl";
inline constexpr base::Duration kDefaultHTTPTime = std::chrono::seconds(25);

// App is the running application. There is one; New makes it and the program never frees it.
// It is the shell of the screens: it keeps one object of each screen (app/screen.h), which one
// shows, the presenter and the refresh rules, and hands every gesture to the screen showing.
// Its capitalised operations are the input loop's handlers and take mu themselves; the
// lower-case ones belong to the module's flows and expect mu held. The fields are open to the
// module's own files and tests; mu guards all of them except what imu guards and the few that
// say why not. The annotations state these rules, and clang checks them.
class App {
 public:
  App(Display* d, Config cfg);
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  // Waits for the mail.json write under way: a test's application, unlike the program's, is freed.
  ~App();

  // Loads the mail cache, draws the first screen and, when the cache is stale, checks mail.
  void Start(const base::Context& ctx) ABSL_LOCKS_EXCLUDED(mu);
  // A tap at render-buffer coordinates.
  void Tap(const base::Context& ctx, int x, int y) ABSL_LOCKS_EXCLUDED(mu);
  // A horizontal swipe of dx pixels; negative is to the left, which turns forward.
  void Swipe(int dx) ABSL_LOCKS_EXCLUDED(mu);
  // A tap with four or more fingers: back, or cancel.
  void MultiTap() ABSL_LOCKS_EXCLUDED(mu);
  // The panel was turned; rotate re-derives the geometry and resets the presenter.
  void Rotate(const std::function<void()>& rotate) ABSL_LOCKS_EXCLUDED(mu);
  // Whether an on-screen key lies under (x, y) on a screen that takes typing.
  bool KeyAt(int x, int y) ABSL_LOCKS_EXCLUDED(mu);
  // The key under (x, y), typed at its touch-down, was held before it was let go.
  void Hold(int x, int y) ABSL_LOCKS_EXCLUDED(mu);
  // Whether the handwriting screen is showing, so pen events go to Pen.
  bool Drawing() ABSL_LOCKS_EXCLUDED(mu);
  // A pen event on the handwriting screen.
  void Pen(const base::Context& ctx, ui::PenPhase phase, int x, int y) ABSL_LOCKS_EXCLUDED(mu);
  // Waits until mail.json holds the last cache saved: the program's way out calls it (without
  // mu), so that no mark made just before is lost.
  void Flush() ABSL_LOCKS_EXCLUDED(mu);

  // With mu held:
  Mode mode() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu) { return mode_; }  // the screen showing
  // The one place that changes the screen: every flow enters and leaves its modes through it.
  void setMode(Mode m) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  Screen& screen() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);  // the screen showing
  // The screen object of a mode, for a flow to set it up.
  Screen& screenOf(Mode m) const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);

  // Redraws the current screen and presents it.
  void draw() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // show presents a screen drawn whole, then hands its memory back for the next screen.
  void show(base::Image&& img) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // Every presentation goes through these two and counts in presented, so that a screen which
  // draws over its last picture can tell whether the panel still shows it. presentRect presents
  // the whole image on a display that cannot present a part.
  void present(const base::Image& img) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  void presentRect(const base::Image& img, const ui::Rect& r) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  uint64_t presented ABSL_GUARDED_BY(mu) = 0;
  void back() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);  // returns to the inbox
  // Turns the page of the current paged screen.
  void page(int delta) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // Turns a paged screen's page at (one of count) by delta, when that page exists.
  void flip(int& at, int count, int delta) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // Leaves fn to run once the handler under way has let go of mu: what takes the lock itself (a
  // mail check) or ends the program.
  void later(std::function<void()> fn) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // Counts one screen change; every sixth asks for a deep refresh.
  void turned() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // Selects the refresh mode, when the display offers it.
  void fast(bool on) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  absl::Time now() const;  // the current time (shown in cfg.Loc); with or without mu
  // The open message, or null when it is no longer cached.
  Msg* msg() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // The cached current mailbox of the selected account, or null.
  box* currentBox() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // The selected account, or null.
  const imap::Account* account() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // The selected account's current mailbox; "" the inbox.
  std::string currentName() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // Whether the cache is old enough to check mail at once.
  bool stale() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // The inbox as the cache and the state have it.
  ui::InboxView inboxView() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  void drawInbox() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);

  // The mail store (with mu held where noted):
  // Writes st to mail.json (mu held): encoded here, written by one writer task in order, the
  // newest last. A failure leaves the previous file and is added to the status line.
  void save() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // Adds a part to the status line, unless the line already holds it (mu held).
  void addStatus(const std::string& part) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // Deletes stored pictures and PDFs no cached message refers to (mu held).
  void prune() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // A web picture's bytes, or nothing.
  std::optional<std::string> download(const base::Context& ctx, const std::string& url);
  // The final blocks of a parsed message: pictures stored and referenced by path, web pictures
  // fetched when allowed, pictures only attached after the text. May add names to attach.
  // The text blocks are moved out of p.Blocks.
  std::vector<article::Block> pictures2(const base::Context& ctx, const std::string& key,
                                        std::vector<std::string>& attach, mailmsg::Parsed& p,
                                        int column);
  // A stored picture decoded for display, from the small cache guarded by imu (not mu).
  std::shared_ptr<const base::Image> picture(const std::string& path);

  // The mail check:
  // Starts a check of every account's current mailbox unless one is running (takes mu).
  void Refresh(const base::Context& ctx) ABSL_LOCKS_EXCLUDED(mu);
  // Refresh's work, with mu held; lets go of it while the check starts.
  void startCheck(const base::Context& ctx) ABSL_UNLOCK_FUNCTION(mu);
  // Checks one account's current mailbox and stores the result (takes mu briefly).
  base::Status check(const base::Context& ctx, const imap::Account& account)
      ABSL_LOCKS_EXCLUDED(mu);

  // The message view and the mailbox chooser (with mu held):
  // Opens message i of the current mailbox as an article.
  void open(int i) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // Whether replies can be sent from the account.
  bool canSend(const imap::Account* a) const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // Draws and presents the mailbox chooser.
  void drawLabels() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // Makes the chooser's row at (x, y) the current mailbox and returns to the inbox; true when
  // nothing is cached for that mailbox yet, so mail should be checked.
  bool chooseBox(int x, int y) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);

  // Selection and deletion (with mu held):
  // Fills the view's selection fields and each row's Picked.
  void selectView(ui::InboxView& v) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // Ticks or unticks message i of the current mailbox.
  void toggle(int i) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // DELETE: the first tap asks for a second one, which starts the deletion in the background.
  void tapDelete(const base::Context& ctx) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);

  // The accounts and sign-in screens (with mu held):
  void openAccounts() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);  // shows the accounts list
  // Starts the add-account wizard at its first step.
  void startAdd() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // Opens the tab name of account i for typing.
  void startRename(int i) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // The tab name being typed, on the entry screen.
  ui::FieldView renameView() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // Draws the accounts screen of the current mode.
  void drawAccounts() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // A tap on an accounts screen; ctx goes to the checks and the sign-in started from it.
  void tapAccounts(const base::Context& ctx, int x, int y) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // Whether a key of the add-account keyboard lies under (x, y) and typing is open.
  bool fieldKeyAt(int x, int y) const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // Whether a key of the typed reply lies under (x, y).
  bool keyAtTyped(int x, int y) const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // A key of the typed reply held (accents for a letter).
  void holdTyped(int x, int y) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // The same on an add-account field.
  void holdField(int x, int y) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // A pen event on the handwriting screen.
  void ink(const base::Context& ctx, ui::PenPhase phase, int x, int y)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // Cancels the running sign-in and makes whatever it still reports stale.
  void abandonSignIn() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // The entry screen of the current add-account step.
  ui::FieldView fieldView() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // Removes account i and what is cached for it.
  void remove(int i) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);

  // The reply flow and handwriting (with mu held):
  void startReply() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);  // opens the choice of a way to answer
  // Draws the screen of the current reply mode.
  void drawReply() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  void tapReply(const base::Context& ctx, int x, int y) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // Shows the reply for confirmation: the answer with the quoted message, and the handwriting
  // picture (its image and PNG bytes) when there is one.
  void review(Mode from, std::string_view answer, std::optional<base::Image> ink, std::string png)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // Sends the reviewed reply in the background.
  void send(const base::Context& ctx) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);

  // A new message (app/write.cpp; with mu held): the recipients, the subject, then the reply's
  // ways of writing, confirmation and sending.
  void startWrite() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // Whether the selected account can send a new message.
  bool canWrite() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // The choice of a way to write a new message to the addressees to, from the address from.
  void drawWays(const std::string& to, const std::string& from) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);

  // Passing the open message on (app/forward.cpp; with mu held): the recipients, then the
  // reply's ways of writing and confirmation; SEND reads the message's PDFs in the background.
  void startForward() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // Whether the selected account can send.
  bool canForward() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  void sendForward(const base::Context& ctx, mailout::Message out, std::vector<SavedFile> files)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);

  // The outbox (app/outbox.cpp; with mu held):
  std::string outboxDir() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // Builds the reviewed reply to the open message and keeps it in the outbox; its ID there.
  base::Result<std::string> keepReply(const mailout::Message& out)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // The same for a message built already (at made, into bytes).
  base::Result<std::string> keepBuilt(const mailout::Message& out, absl::Time made,
                                      const std::string& bytes) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // Sends what waits in the outbox in the background.
  void flushOutbox(const base::Context& ctx) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // Stores what a pass over the outbox did: marks of the messages answered, the reply screen's
  // result, refusals in the status line.
  void flushed(const delivered& d) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // The open message's reply that the server refused for good, still in the outbox; or null.
  const mailout::Kept* refusedReply() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // SEND AGAIN: the refused reply, its bytes unchanged, goes back to waiting and is sent now.
  void sendAgain(const base::Context& ctx) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // DISCARD: the refused reply leaves the outbox unsent.
  void discardReply() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // While replies wait, starts the timer that tries the outbox again with growing pauses, unless
  // it runs; it ends once nothing waits (app/retry.cpp).
  void retryLater(const base::Context& ctx) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // Ends the timer without another pass.
  void stopRetry() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // Draws the handwriting screen in full with every stroke, and presents it.
  void redrawSketch(const std::string& to, const std::string& subject)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // The handwriting as a picture and its PNG bytes; nothing without strokes or when encoding fails.
  std::optional<std::pair<base::Image, std::string>> inkPNG() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);

  // Saving to the library (with mu held):
  // Draws and presents the save screen of the open message.
  void drawSave() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  void tapSave(const base::Context& ctx, int x, int y) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // The open article as a PDF document named title: its text as text, its pictures, no buttons.
  base::Result<std::string> exportDoc(const std::string& title) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // Starts the download of a linked PDF into the library; its row shows the progress and result.
  void fetchLink(const base::Context& ctx, const std::string& text, const std::string& url)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // Downloads one PDF (without mu): its bytes from "%PDF-" on and the server's file name, or the
  // reason in the user's words.
  base::Result<fetchedPDF> fetchPDF(const base::Context& ctx, const std::string& url)
      ABSL_LOCKS_EXCLUDED(mu);
  // Writes a PDF into the library's folder for saved items; the document's identifier. Without
  // mu: the saves take libMu, one at a time.
  base::Result<std::string> toLibrary(const std::string& title, std::string_view data)
      ABSL_LOCKS_EXCLUDED(libMu);
  absl::Mutex libMu;

  // The settings (app/settings*.cpp; with mu held):
  // Makes s (clamped) the settings in force, writes settings.json and, when the text size
  // changed, lays the open message out again at the same relative page.
  void applySettings(const Settings& s) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // Settings.json in the data folder.
  std::string settingsPath() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // The settings screen's view of what is in force.
  ui::SettingsView settingsView() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  void drawSettings() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);

  // The mail check while the program is open (app/periodic.cpp):
  // Starts the thread that checks mail every prefs.CheckEvery minutes (at Start).
  void startPeriodic(const base::Context& ctx);
  // Wakes that thread after the settings changed, so it waits for the new interval (mu held).
  void pokePeriodic();
  // How long until the next periodic check is due; nothing while it is off (mu held).
  std::optional<std::chrono::steady_clock::duration> periodicDue() const
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // One periodic check when it is due and nothing stands in its way (takes mu).
  void periodicCheck(const base::Context& ctx) ABSL_LOCKS_EXCLUDED(mu);

  // Starts fn as a background task counted in wg. Returns false when no thread could be made.
  bool spawn(std::function<void()> fn);
  // Waits until no background task runs. Only tests wait: the program never joins its tasks.
  void waitTasks() ABSL_LOCKS_EXCLUDED(mu);

  // Only cfg.Accounts changes once the application runs, under mu; the rest is set before any
  // thread starts. The work that runs without mu reads such parts only, through
  // ABSL_TS_UNCHECKED_READ, which marks each of those reads.
  Config cfg ABSL_GUARDED_BY(mu);
  ui::Renderer r ABSL_GUARDED_BY(mu);
  Display* d;  // set once; its calls come with mu held (see Display)
  std::shared_ptr<taskCount> wg = std::make_shared<taskCount>();  // has its own lock
  // The writer of mail.json, shared with its task (see save); it has its own lock.
  std::shared_ptr<latestWriter> mailWriter = std::make_shared<latestWriter>();
  absl::Mutex mu;
  saved st ABSL_GUARDED_BY(mu);
  // The inbox's status line: status holds what went wrong (drawn red), news what merely happened
  // (a deletion, a message gone by a check), in the normal ink.
  std::string status ABSL_GUARDED_BY(mu);
  std::string news ABSL_GUARDED_BY(mu);
  bool loading ABSL_GUARDED_BY(mu) = false;
  // A check of the running pass stored something the cache did not hold (new, gone or re-flagged
  // mail, other mailboxes); without it mail.json is not written again.
  bool checkChanged ABSL_GUARDED_BY(mu) = false;
  int tab ABSL_GUARDED_BY(mu) = 0;
  // The inbox page per account; one entry when there is no account.
  std::vector<int> pages ABSL_GUARDED_BY(mu);
  ui::InboxLayout lay ABSL_GUARDED_BY(mu);
  std::optional<ui::Doc> doc ABSL_GUARDED_BY(mu);  // the open message, laid out
  int docPage ABSL_GUARDED_BY(mu) = 0;             // its page shown, from 0
  // Lays the open message out again for the current geometry.
  std::function<ui::Doc()> mkDoc ABSL_GUARDED_BY(mu);
  int labPage ABSL_GUARDED_BY(mu) = 0;
  ui::LabelsLayout labLay ABSL_GUARDED_BY(mu);
  // The open message, by reference: a check may reorder or replace its mailbox meanwhile, and
  // every flow from it (reply, save, link downloads) must keep to the message the user opened.
  std::optional<msgRef> opened ABSL_GUARDED_BY(mu);
  // A check found the open message gone and returned to the inbox; its status line says so.
  bool lostOpen ABSL_GUARDED_BY(mu) = false;
  // The rectangles of the last menu drawn (reply choices, save menu).
  ui::MenuLayout menuLay ABSL_GUARDED_BY(mu);
  // The save screen's results, by item key, and whether each is a failure.
  std::map<std::string, std::string> menuMsg ABSL_GUARDED_BY(mu);
  std::map<std::string, bool> menuBad ABSL_GUARDED_BY(mu);
  // A linked PDF larger than this is refused, and a download gets this long, redirects and the
  // body included. Tests shrink them before any download; the program keeps these values. Read
  // by the downloads without mu.
  size_t pdfLimit = kPDFLimit;
  base::Duration pdfBudget = kPDFBudget;
  reply rp ABSL_GUARDED_BY(mu);
  std::vector<mailout::Kept> outbox ABSL_GUARDED_BY(mu);  // the outbox as last read
  // The outbox's retry timer: whether one runs, and its generation, raised to end it; held while
  // a test waits for every task to end. Its loop waits on wake with mu.
  struct {
    bool running = false;
    bool held = false;
    uint64_t gen = 0;
    absl::CondVar wake;
  } retry ABSL_GUARDED_BY(mu);
  acctState ac ABSL_GUARDED_BY(mu);
  selection sel ABSL_GUARDED_BY(mu);
  int turns ABSL_GUARDED_BY(mu) = 0;
  Settings prefs ABSL_GUARDED_BY(mu);  // in force; changed only by applySettings
  // prefs.WebImages, for the check's picture downloads, which run without mu.
  std::atomic<bool> webImages{false};
  // Said at start when settings.json could not be used, and kept through the start-up check.
  std::string settingsNote ABSL_GUARDED_BY(mu);
  // Why the settings screen's last change was not written, or "".
  std::string settingsSaveNote ABSL_GUARDED_BY(mu);
  ui::SettingsLayout setLay ABSL_GUARDED_BY(mu);
  // When the last check started (any check), and no periodic check before holdUntil: the
  // periodic check counts from the last one and waits while the user types or draws.
  std::chrono::steady_clock::time_point lastCheck ABSL_GUARDED_BY(mu) =
      std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point holdUntil ABSL_GUARDED_BY(mu){};
  absl::Mutex imu;
  std::map<std::string, std::shared_ptr<const base::Image>> pictures ABSL_GUARDED_BY(imu);

  // Whether the inbox is the screen showing.
  bool inboxShown() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // Redraws the screen showing when it shows the outbox's state: the inbox (its waiting note)
  // or the confirmation of a reply (mu held).
  void redrawOutboxState() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);

 private:
  Mode mode_ ABSL_GUARDED_BY(mu) = Mode::Inbox;  // changed only by setMode
  static constexpr size_t kModes = static_cast<size_t>(Mode::RenameTab) + 1;
  std::array<std::unique_ptr<Screen>, kModes> screens_;  // by mode; made by the constructor
  std::vector<std::function<void()>> after_ ABSL_GUARDED_BY(mu);  // see later
  void registerScreens();
  void add(Mode m, std::unique_ptr<Screen> s);
  // Adds a failed write of mail.json to the status line (mu held).
  void notWritten(const base::Error& e) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // Lets go of mu, then runs what the handler left for later.
  void unlockAndRun() ABSL_UNLOCK_FUNCTION(mu);
  // The cached message for a fetched one (or a new one from its header), brought up to date with
  // the server's flags and, when it came and none is cached, its body stored under key.
  Msg update(const base::Context& ctx, imap::Fetched& f, std::map<uint32_t, Msg>& cached,
             const std::string& key, int column);
  // Fills m's body fields from its parsed message; its pictures and PDFs are stored under key.
  void body(const base::Context& ctx, Msg& m, mailmsg::Parsed& p, const std::string& key,
            bool partial, int column);
  // Identifies the open message so a background task can find it again under the lock.
  std::optional<msgRef> openRef() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  Msg* find(const msgRef& ref) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // After a check stored key: a screen of an open message that is no longer cached gives way to
  // the inbox, and ticks made under another UID validity are dropped (mu held).
  void replaced(const std::string& key) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // The retry timer's loop (without mu): pauses, passes over the outbox, until nothing waits or
  // its generation is no longer gen.
  void retryLoop(const base::Context& ctx, uint64_t gen) ABSL_LOCKS_EXCLUDED(mu);
  // Opens the open message again, its notes brought up to date; the inbox when it is gone.
  void reopen() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // Stores the result of a save or download that ran in the background for the message ref
  // (mu held): its row's text while that message is open, its mark on the message while cached.
  void savedTo(const msgRef& ref, const std::string& key, bool ok, const std::string& text)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // Whether the save screen's item key is being saved or downloaded: a second tap starts nothing.
  bool running(const std::string& key) const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // Saves what make gives (run without mu) into the library as title, for the item key of the
  // message ref, in the background.
  void saveLater(const msgRef& ref, const std::string& key, const std::string& title,
                 std::function<base::Result<std::string>()> make) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // Stores the outcome of a deletion of uids from mailbox (cached under key), with mu held.
  void deleted(const imap::Account& account, const std::string& mailbox, uint32_t validity,
               const std::vector<uint32_t>& uids, const std::string& key,
               const base::Status& result) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);

  // The accounts flow (app/accounts.cpp).
  void tapList(const base::Context& ctx, int x, int y) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  void tapField(const base::Context& ctx, int x, int y) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  std::string& typedField() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // The add-account step that BACK returns to.
  Mode previousStep() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  void typeKey(const ui::Key& k) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  void next(const base::Context& ctx) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // False when it handed over to the sign-in.
  bool nextEmail(const base::Context& ctx) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  void checkNew(const base::Context& ctx, const imap::Account& account)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  void add(const imap::Account& account) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  void forget(const std::string& user) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  void test(const base::Context& ctx, const imap::Account& account)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  void startSignIn(const base::Context& ctx, const std::string& address)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  void signInTask(const base::Context& ctx, const base::Context& sctx, int64_t gen,
                  const std::shared_ptr<app::SignIn>& signIn, const imap::Account& account)
      ABSL_LOCKS_EXCLUDED(mu);
  void signInFailed(const base::Context& sctx, int64_t gen, const base::Error& err)
      ABSL_LOCKS_EXCLUDED(mu);
  // Keeps the typed tab name, or says why it cannot be kept (app/rename.cpp).
  void rename() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);

  // The reply flow (app/reply.cpp, app/sketch.cpp).
  void drawTyped(const std::string& to, const std::string& subject)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  void drawConfirm() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  void tapChoice(const base::Context& ctx, int x, int y) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  void tapTyped(int x, int y) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  void tapSketch(int x, int y) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  void leaveSent() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  // Shows what the pen drew since the last update: the changed rectangle, or the whole screen.
  void presentInk() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);

  // The periodic check's thread sleeps on its own lock, never taken with mu waiting on it: mu
  // may be held while poking it, the thread takes mu only after letting go of tickMu_. A
  // standard mutex, so that the wait also ends on the thread's stop request; the analysis does
  // not know it, so tickPoke_ (guarded by tickMu_) goes unannotated.
  std::mutex tickMu_;
  std::condition_variable_any tickCv_;
  bool tickPoke_ = false;
  // Last, so it stops and is joined before anything it reads is destroyed.
  std::jthread ticker_;
};

// The page of a document laid out again with newCount pages that keeps the reader at the same
// relative place as page of oldCount pages.
int rotatedPage(int page, int oldCount, int newCount);

// The envelope line of an opened message, and its date as written there, in the zone loc.
std::string envelopeLine(const Msg& m, absl::TimeZone loc);
std::string envelopeDate(absl::Time t, absl::TimeZone loc);
// The closing note of an opened message: the facts about it, joined into one paragraph.
std::string closingNote(const Msg& m, absl::TimeZone loc);
// "Dec 16 at 9:05 PM": a moment as the closing notes write it, in the zone loc.
std::string noteDate(absl::Time t, absl::TimeZone loc);

// The inbox row of a cached message; a row of the Sent mailbox names whom it went to instead
// of the sender, who is the account itself.
ui::Row inboxRow(const Msg& m, bool sent = false);
// Whether mailbox ("" the inbox) is the account's Sent mailbox, by its label among boxes.
bool sentBox(const std::vector<imap::Box>& boxes, const std::string& mailbox);

// The name of a new account of provider p: the provider's, unless an account already has it;
// then the address's part before the "@".
std::string tabName(const std::vector<imap::Account>& accounts, const imap::Provider& p,
                    const std::string& address);

// New applies the defaults of Config and makes the application.
std::unique_ptr<App> New(Display* d, Config cfg);

}  // namespace app
