// The reply flow: the choice of a way to answer, the ready-made answers, the typed and the
// handwritten reply, the confirmation screen and the background send.
#include "app/reply.h"

#include <algorithm>
#include <utility>

#include "app/app.h"
#include "app/words.h"
#include "app/live.h"
#include "base/text.h"
#include "ui/inbox.h"
#include "ui/reply.h"

namespace app {

namespace {

constexpr char kSentNoCopy[] = "Sent. No copy could be put in your Sent mail.";
constexpr char kQueued[] = "Saved in the outbox; it will be sent when the tablet is online.";
constexpr char kHandwritten[] = "My reply is handwritten — please see the attached picture.";
constexpr char kHandwrittenNew[] = "My message is handwritten — please see the attached picture.";

bool blank(std::string_view s) { return base::TrimSpace(s).empty(); }

// Why SEND stopped before anything left, in the words of what was written.
std::string notKept(Draft kind, const base::Error& e) {
  std::string out = kind == Draft::Reply ? "the reply" : "the message";
  out += " could not be kept for sending: ";
  out += e.text;
  return out;
}

}  // namespace

bool App::canSend(const imap::Account* a) const {
  return a && cfg.Deliver && !sendServer(*a, cfg.SendVia).Address.empty();
}

void App::startReply() {
  // A forward or new message left half-done gives way to a reply; a reply keeps its text.
  if (rp.kind != Draft::Reply && mode_ == Mode::Msg) rp = reply{};
  setMode(Mode::Reply);
  draw();
  turned();
}

void App::drawReply() {
  // Only the typed-reply screen presents part of its image; once anything else was shown, its
  // next drawing must be presented whole.
  if (mode_ != Mode::Type) rp.kbShown = 0;
  // The confirmation screen shows what was reviewed, which stays true of a reply on its way even
  // when a check has since dropped the message it answers.
  if (mode_ == Mode::Confirm) {
    drawConfirm();
    return;
  }
  const bool reply = rp.kind == Draft::Reply;
  Msg* m = rp.kind == Draft::New ? nullptr : msg();
  const imap::Account* a = account();
  if ((!m && rp.kind != Draft::New) || !a) {
    back();
    return;
  }
  std::string to = reply ? replyAddress(*m) : rp.to;
  std::string subject = reply ? reSubject(m->Subject) : rp.subject;
  switch (mode_) {
    case Mode::Reply: {
      if (!reply) {
        drawWays(to, a->User);
        break;
      }
      replyMenu menu = replyChoices(*m, a->User, rp.all);
      // A reply the server refused stays until the user decides what becomes of it: its two
      // choices follow the reply's own rows.
      rp.keptRow = menu.Rows.size();
      if (const mailout::Kept* k = refusedReply()) {
        const std::string when = noteDate(k->Made, cfg.Loc.value_or(absl::LocalTimeZone()));
        menu.Rows.push_back({"Send it again", "Your reply of " + when + ", as it was. The server said: " + k->Refusal});
        menu.Rows.push_back({"Discard it", rp.discardAsk ? "Tap again to take it out of the outbox for good."
                                                         : "Take it out of the outbox without sending it."});
      }
      auto [img, lay] = r.Menu(menu.Title, menu.Rows, menu.Closing);
      menuLay = lay;
      show(std::move(img));
      break;
    }
    case Mode::Canned: {
      std::vector<ui::MenuRow> rows;
      for (const auto& s : cfg.Replies) rows.push_back({s, ""});
      auto [img, lay] = r.Menu("Quick reply", rows,
                               "Tap one to review it before sending. Edit the list in replies.txt on your "
                               "computer, then run ./deploy.sh.");
      menuLay = lay;
      show(std::move(img));
      break;
    }
    case Mode::Type:
      drawTyped(to, subject);
      break;
    case Mode::Draw:
      redrawSketch(to, subject);
      break;
    default:
      break;
  }
}

void App::drawConfirm() {
  ui::ConfirmView v{.To = rp.to,
                    .Cc = rp.cc,
                    .Subject = rp.subject,
                    .Body = rp.body,
                    .Files = rp.files,
                    .What = rp.kind == Draft::Reply ? "reply" : "message",
                    .Ink = rp.ink ? &*rp.ink : nullptr,
                    .Sending = rp.busy,
                    .Sent = rp.sent,
                    .Queued = rp.queued,
                    .Err = rp.err};
  // Only a copy known to be there is claimed.
  if (rp.queued) {
    v.SentNote = kQueued;
  } else if (!rp.copied) {
    v.SentNote = kSentNoCopy;
  }
  auto [img, lay] = r.Confirm(v);
  rp.cfLay = lay;
  show(std::move(img));
}

void App::drawTyped(const std::string& to, const std::string& subject) {
  ui::Composed c =
      r.Compose(to, subject, rp.text, rp.layer, rp.kind == Draft::Reply ? ui::kTypeReply : ui::kTypeMessage);
  const base::Image& img = c.Image;
  rp.kbLay = std::move(c.Layout);
  if (dynamic_cast<rectDisplay*>(d) && rp.kbShown == c.Buffer && rp.kbLayer == rp.layer) {
    // Only the text band can have changed; of it, only the rows Compose says it changed are
    // presented (none when the key changed nothing, such as a letter past the length limit).
    const ui::Rect& band = c.Band;
    const ui::Rect rows{band.X0, std::max(band.Y0, c.Changed.Y0), band.X1, std::min(band.Y1, c.Changed.Y1)};
    if (!rows.Empty()) presentRect(img, rows);
  } else {
    present(img);
  }
  rp.kbShown = c.Buffer;
  rp.kbLayer = rp.layer;
}

void App::tapReply(const base::Context& ctx, int x, int y) {
  switch (mode_) {
    case Mode::Reply:
      tapChoice(ctx, x, y);
      break;
    case Mode::Canned:
      if (menuLay.Back.In(x, y)) {
        startReply();
        return;
      }
      for (size_t i = 0; i < menuLay.Rows.size() && i < cfg.Replies.size(); i++) {
        if (menuLay.Rows[i].In(x, y)) {
          review(Mode::Canned, cfg.Replies[i], std::nullopt, "");
          return;
        }
      }
      break;
    case Mode::Type:
      tapTyped(x, y);
      break;
    case Mode::Draw:
      tapSketch(x, y);
      break;
    case Mode::Confirm:
      if (rp.busy) return;
      if (rp.sent) {
        if (rp.cfLay.Back.In(x, y)) leaveSent();
      } else if (rp.cfLay.Back.In(x, y)) {
        setMode(rp.from);
        if (rp.from == Mode::Type || rp.from == Mode::Draw) fast(true);
        draw();
        turned();
      } else if (rp.cfLay.Send.In(x, y)) {
        send(ctx);
      }
      break;
    default:
      break;
  }
}

void App::leaveSent() {
  const Draft kind = rp.kind;
  rp = reply{};
  fast(false);
  if (kind == Draft::New) {
    back();
    return;
  }
  Msg* m = msg();
  box* b = currentBox();
  if (!m || !b) {
    // A check dropped the answered message while the reply was on its way.
    news = kLostOpen;
    back();
    return;
  }
  if (!ui::zeroTime(m->Replied)) {
    // Opened afresh, the article's closing note tells that it was answered.
    open(static_cast<int>(m - b->Msgs.data()));
  } else {
    setMode(Mode::Msg);
    draw();
  }
  turned();
}

void App::tapChoice(const base::Context& ctx, int x, int y) {
  const bool asked = std::exchange(rp.discardAsk, false);
  if (menuLay.Back.In(x, y)) {
    fast(false);
    setMode(rp.kind == Draft::New ? Mode::Subject : rp.kind == Draft::Forward ? Mode::To : Mode::Msg);
    draw();
    turned();
    return;
  }
  for (size_t i = 0; i < menuLay.Rows.size(); i++) {
    if (!menuLay.Rows[i].In(x, y)) continue;
    if (i == rp.keptRow) return sendAgain(ctx);
    if (i == rp.keptRow + 1) {
      if (asked) return discardReply();
      rp.discardAsk = true;
      return draw();
    }
    if (i == 3) {
      // The row is only there when the message had others to answer.
      rp.all = !rp.all;
      return draw();
    }
    // A new message or a forward has no ready-made answers: its ways start at typing.
    const size_t way = rp.kind == Draft::Reply ? i : i + 1;
    if (way > 2) return;
    if (way == 0) {
      setMode(Mode::Canned);
    } else if (way == 1) {
      setMode(Mode::Type);
      fast(true);
      // The first letter of a new reply is a capital.
      if (rp.text.empty()) rp.layer = 1;
    } else {
      setMode(Mode::Draw);
      fast(true);
    }
    draw();
    turned();
    return;
  }
  if (asked) draw();  // a tap elsewhere cancels the question
}

void App::tapTyped(int x, int y) {
  if (rp.kbLay.Back.In(x, y)) {
    startReply();
    return;
  }
  if (rp.kbLay.Review.In(x, y)) {
    if (!blank(rp.text)) review(Mode::Type, rp.text, std::nullopt, "");
    return;
  }
  for (const ui::Key& k : rp.kbLay.Keys) {
    if (!k.In(x, y)) continue;
    typeReplyKey(rp.text, rp.layer, k);
    draw();
    return;
  }
}

void App::tapSketch(int x, int y) {
  if (rp.skLay.Back.In(x, y)) {
    fast(false);
    startReply();
  } else if (rp.skLay.Undo.In(x, y)) {
    if (rp.strokes.empty()) return;
    rp.strokes.pop_back();
    draw();
  } else if (rp.skLay.Clear.In(x, y)) {
    if (rp.strokes.empty()) return;
    rp.strokes.clear();
    draw();
    if (d) d->DeepRefresh();
  } else if (rp.skLay.Review.In(x, y)) {
    if (auto pic = inkPNG()) review(Mode::Draw, rp.kind == Draft::Reply ? kHandwritten : kHandwrittenNew, std::move(pic->first), std::move(pic->second));
  }
}

void App::holdTyped(int x, int y) {
  for (const ui::Key& k : rp.kbLay.Keys) {
    if (!k.In(x, y)) continue;
    if (HoldKey(rp.text, rp.layer, k, kReplyTyping)) draw();
    return;
  }
}

bool App::keyAtTyped(int x, int y) const {
  for (const ui::Key& k : rp.kbLay.Keys)
    if (k.In(x, y)) return true;
  return false;
}

void App::review(Mode from, std::string_view answer, std::optional<base::Image> ink, std::string png) {
  Msg* m = rp.kind == Draft::New ? nullptr : msg();
  if (!m && rp.kind != Draft::New) return;
  rp.from = from;
  rp.ink = std::move(ink);
  rp.png = std::move(png);
  rp.busy = rp.sent = rp.copied = rp.queued = false;
  rp.keptID.clear();  // a reply reviewed anew is a new one
  rp.err.clear();
  rp.files.clear();
  if (rp.kind == Draft::New) {
    // The addressees and the subject were typed before the text.
    rp.body = std::string(base::TrimSpace(answer)) + "\n";
  } else if (rp.kind == Draft::Forward) {
    rp.body = mailout::ForwardBody(answer, forwardSummary(*m, cfg.Loc.value_or(absl::LocalTimeZone())));
    for (const SavedFile& f : m->Files) rp.files.push_back(f.Name);
  } else {
    rp.body = std::string(base::TrimSpace(answer)) + "\n\n" +
              quote(*m, cfg.Loc.value_or(absl::LocalTimeZone()));
    rp.to = replyAddress(*m);
    const imap::Account* a = account();
    rp.cc = rp.all && a ? replyAllCc(*m, a->User) : std::vector<std::string>{};
    rp.subject = reSubject(m->Subject);
  }
  fast(false);
  setMode(Mode::Confirm);
  draw();
  turned();
}

void App::send(const base::Context& ctx) {
  Msg* m = rp.kind == Draft::New ? nullptr : msg();
  const imap::Account* a = account();
  if ((!m && rp.kind != Draft::New) || !a || !cfg.Deliver) {
    back();
    return;
  }
  rp.err.clear();
  // SEND again after a refusal sends the kept reply once more; anything else keeps it first, so
  // that from here on nothing of it can be lost.
  const std::string& keptID = rp.keptID;
  auto again = std::find_if(outbox.begin(), outbox.end(),
                            [&](const mailout::Kept& k) { return k.ID == keptID; });
  if (again != outbox.end()) {
    mailout::Kept k = *again;
    k.State = mailout::Stage::Waiting;
    k.Refusal.clear();
    if (auto st = mailout::Outbox(outboxDir()).Mark(k); !st) {
      rp.err = notKept(rp.kind, st.error());
      draw();
      return;
    }
  } else {
    mailout::Message out{
        .From = a->User,
        .To = rp.to,
        .Subject = rp.subject,
        .Body = rp.body,
        .InReplyTo = rp.kind == Draft::Reply ? m->MsgID : "",
        .References = rp.kind == Draft::Reply ? m->Refs : "",
        .PNG = rp.png,
        .Cc = rp.cc,
    };
    if (rp.kind == Draft::Forward) {
      // Its files are read and encoded in the background; SEND is busy meanwhile.
      rp.err.clear();
      sendForward(ctx, std::move(out), m->Files);
      return;
    }
    auto kept = keepReply(out);
    if (!kept) {
      rp.err = notKept(rp.kind, kept.error());
      draw();
      return;
    }
    rp.keptID = *kept;
  }
  rp.busy = true;
  draw();
  flushOutbox(ctx);
}

}  // namespace app
