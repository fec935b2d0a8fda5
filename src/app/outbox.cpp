// The outbox in the application: every reply is built once, kept in the data folder as those
// bytes, and sent from there, at SEND and again at every check until the server takes it. A
// reply that cannot leave for a reason that may pass waits there; one the server refuses for
// good stays with the server's words until it is sent again or replaced by a new reply.
#include <absl/strings/str_cat.h>

#include <mutex>

#include "app/app.h"
#include "app/live.h"
#include "app/words.h"
#include "mailout/mailout.h"

namespace app {

namespace {

// A reply sent this long after it was written waited in the outbox, and its note says so.
const absl::Duration kWaited = absl::Minutes(1);

const imap::Account* byUser(const std::vector<imap::Account>& accounts, const std::string& user) {
  for (const imap::Account& a : accounts)
    if (a.User == user) return &a;
  return nullptr;
}

}  // namespace

std::string App::outboxDir() const { return cfg.DataDir + "/outbox"; }

std::string waitingNote(const std::vector<mailout::Kept>& kept) {
  size_t n = 0;
  for (const mailout::Kept& k : kept) n += k.State != mailout::Stage::Refused;
  if (n == 0) return "";
  return n == 1 ? "1 reply waiting to be sent" : absl::StrCat(n, " replies waiting to be sent");
}

std::string keptNote(const std::vector<mailout::Kept>& kept, const msgRef& ref, absl::TimeZone loc) {
  for (const mailout::Kept& k : kept) {
    if (k.Box != ref.box || k.Validity != ref.validity || k.UID != ref.uid) continue;
    std::string when = noteDate(k.Made, loc);
    if (k.State == mailout::Stage::Refused)
      return "Your reply of " + when + " was refused by the server: " + k.Refusal +
             " Tap REPLY to send it again, discard it or write a new one.";
    return "Your reply of " + when + " is in the outbox; it will be sent when the tablet is online.";
  }
  return "";
}

delivered deliverKept(const base::Context& ctx, const std::string& dir,
                      const std::vector<imap::Account>& accounts, const Deliverer& deliver,
                      const SentHolds& inSent) {
  mailout::Outbox box(dir);
  // The outbox's own hold keeps other programs out; within this one, a send waits for a
  // check's flush to end instead of finding the outbox held and sending nothing.
  static std::mutex one;
  std::lock_guard turn(one);
  delivered d;
  mailout::Courier c;
  c.Send = [&](const mailout::Kept& k, std::string_view bytes, bool* handedOver) -> base::Status {
    const imap::Account* a = byUser(accounts, k.Account);
    if (!a) return base::Fail("its account is no longer on this tablet", base::ErrorKind::Refused);
    auto sent = deliver(ctx, *a, mailout::Outgoing{k.From, k.To, bytes, k.Cc}, handedOver);
    if (!sent) return std::unexpected(sent.error());
    d.copied[k.ID] = sent->Copied;
    return base::Ok();
  };
  c.InSent = [&](const mailout::Kept& k) -> base::Result<bool> {
    const imap::Account* a = byUser(accounts, k.Account);
    // Without a way to look, sending again is the lesser harm: a reply twice, not never.
    if (!a || !inSent) return false;
    return inSent(ctx, *a, k.MessageID);
  };
  d.outcomes = mailout::Flush(box, c);
  auto left = box.List();
  if (left) d.left = std::move(*left);
  return d;
}

base::Result<std::string> App::keepReply(const mailout::Message& out) {
  const absl::Time made = now();
  return keepBuilt(out, made, mailout::Build(out, made, cfg.Loc.value_or(absl::LocalTimeZone())));
}

base::Result<std::string> App::keepBuilt(const mailout::Message& out, absl::Time made,
                                         const std::string& bytes) {
  mailout::Outbox box(outboxDir());
  mailout::Kept k{
      .Account = account()->User, .From = out.From, .To = out.To, .Made = made, .Cc = out.Cc};
  // Only a reply names the message it answers, to mark it once sent.
  if (rp.kind == Draft::Reply && opened) {
    k.Box = opened->box;
    k.Validity = opened->validity;
    k.UID = opened->uid;
  }
  k.MessageID = messageID(bytes);
  // A refused reply to the same message is replaced by the new one, which the user wrote again.
  if (!k.Box.empty())
    if (const mailout::Kept* old = refusedReply()) (void)box.Remove(old->ID);
  mailout::Kept put = PW_TRY(box.Put(std::move(k), bytes));
  return put.ID;
}

void App::flushOutbox(const base::Context& ctx) {
  if (!cfg.Deliver) return;
  bool started = spawn([this, ctx, dir = outboxDir(), accounts = cfg.Accounts, deliver = cfg.Deliver,
                        inSent = cfg.InSent] {
    delivered d = deliverKept(ctx, dir, accounts, deliver, inSent);
    absl::MutexLock lock(&mu);
    flushed(d);
    retryLater(ctx);
    redrawOutboxState();
  });
  if (!started && rp.busy) {
    rp.busy = false;
    rp.err = "the tablet could not start sending; try again";
    if (mode_ == Mode::Confirm) draw();
  }
}

const mailout::Kept* App::refusedReply() const {
  if (!opened) return nullptr;
  for (const mailout::Kept& k : outbox) {
    if (k.State == mailout::Stage::Refused && k.Box == opened->box && k.Validity == opened->validity &&
        k.UID == opened->uid)
      return &k;
  }
  return nullptr;
}

void App::redrawOutboxState() {
  if (mode_ == Mode::Confirm || inboxShown()) draw();
}

void App::reopen() {
  box* b = currentBox();
  if (!b || !opened) return back();
  for (size_t i = 0; i < b->Msgs.size(); i++) {
    if (b->Msgs[i].UID == opened->uid) return open(static_cast<int>(i));
  }
  back();
}

void App::sendAgain(const base::Context& ctx) {
  const mailout::Kept* refused = refusedReply();
  if (!refused) return reopen();
  mailout::Kept k = *refused;
  k.State = mailout::Stage::Waiting;
  k.Refusal.clear();
  if (auto st = mailout::Outbox(outboxDir()).Mark(k); !st) {
    addStatus("The reply could not be kept for sending: " + st.error().text);
    return back();
  }
  for (mailout::Kept& o : outbox)
    if (o.ID == k.ID) o = k;
  // The message shows that its reply waits; the pass's result comes to it and the inbox.
  reopen();
  flushOutbox(ctx);
}

void App::discardReply() {
  const mailout::Kept* refused = refusedReply();
  if (!refused) return reopen();
  const std::string id = refused->ID;
  if (auto st = mailout::Outbox(outboxDir()).Remove(id); !st) {
    addStatus("The reply could not be discarded: " + st.error().text);
    return back();
  }
  std::erase_if(outbox, [&](const mailout::Kept& k) { return k.ID == id; });
  reopen();
}

void App::flushed(const delivered& d) {
  outbox = d.left;
  bool marked = false;
  for (const mailout::Outcome& o : d.outcomes) {
    const mailout::Kept& k = o.Reply;
    const bool mine = rp.busy && k.ID == rp.keptID;
    if (o.Sent) {
      if (Msg* m = find(msgRef{k.Box, k.Validity, k.UID})) {
        m->Replied = now();
        m->Written = m->Replied - k.Made > kWaited ? k.Made : base::kZeroTime;
        marked = true;
      }
      if (mine) {
        rp.sent = true;
        auto it = d.copied.find(k.ID);
        rp.copied = it == d.copied.end() || it->second;  // none: it was found in Sent
      }
    } else if (mine && k.State == mailout::Stage::Refused) {
      const imap::Account* a = account();
      rp.err = StatusWords(a ? a->Name : k.Account, *o.Err);
    } else if (mine) {
      rp.sent = rp.queued = true;  // it waits; the screen is done with it
    } else if (k.State == mailout::Stage::Refused) {
      addStatus("The reply to " + k.To + " was refused: " + o.Err->text);
    }
    if (mine) rp.busy = false;
  }
  if (rp.busy) {
    // Another program held the outbox: the reply waits there for the next chance.
    for (const mailout::Kept& k : outbox)
      if (k.ID == rp.keptID) rp.busy = false, rp.sent = rp.queued = true;
  }
  if (marked) save();
}

}  // namespace app
