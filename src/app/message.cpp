// Opening a message: its envelope line and closing note of facts, the choice of SAVE... and
// REPLY, and the stored function that lays it out again after a rotation.
#include <absl/strings/str_format.h>
#include <absl/strings/str_join.h>
#include <absl/time/civil_time.h>

#include "app/app.h"
#include "app/screen.h"
#include "ui/doc.h"

namespace app {

namespace {

constexpr const char* kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// "9:05 PM": the hour on a 12-hour clock without a leading zero.
std::string clock12(const absl::CivilSecond& c) {
  int h = c.hour() % 12;
  return absl::StrFormat("%d:%02d %s", h == 0 ? 12 : h, c.minute(), c.hour() < 12 ? "AM" : "PM");
}

}  // namespace

std::string noteDate(absl::Time t, absl::TimeZone loc) {
  absl::CivilSecond c = absl::ToCivilSecond(t, loc);
  return absl::StrFormat("%s %d at %s", kMonths[c.month() - 1], c.day(), clock12(c));
}

std::string envelopeDate(absl::Time t, absl::TimeZone loc) {
  absl::CivilSecond c = absl::ToCivilSecond(t, loc);
  int wd = static_cast<int>(absl::GetWeekday(absl::CivilDay(c)));  // Monday is 0
  return absl::StrFormat("%s, %s %d, %d at %s", kDays[wd], kMonths[c.month() - 1], c.day(), c.year(),
                         clock12(c));
}

std::string envelopeLine(const Msg& m, absl::TimeZone loc) {
  std::string s = "From " + m.From;
  if (!m.Addr.empty() && m.Addr != m.From) s += " <" + m.Addr + ">";
  if (!ui::zeroTime(m.Date)) s += "  ·  " + envelopeDate(m.Date, loc);
  return s;
}

std::string closingNote(const Msg& m, absl::TimeZone loc) {
  std::vector<std::string> notes;
  if (!m.HasBody)
    notes.push_back("This message has not been downloaded yet. Tap BACK, then REFRESH while on Wi-Fi.");
  else if (m.Blocks.empty())
    notes.push_back("This message has no text or pictures to show.");
  if (!ui::zeroTime(m.Replied) && ui::zeroTime(m.Written)) {
    notes.push_back("You replied from this tablet on " + noteDate(m.Replied, loc) + ".");
  } else if (!ui::zeroTime(m.Replied)) {
    notes.push_back("You replied from this tablet on " + noteDate(m.Written, loc) +
                    "; the reply waited in the outbox and was sent on " + noteDate(m.Replied, loc) + ".");
  }
  if (!m.Labels.empty()) notes.push_back("Labels: " + absl::StrJoin(m.Labels, ", ") + ".");
  if (!m.Files.empty()) {
    std::vector<std::string> names;
    for (const SavedFile& f : m.Files) names.push_back(f.Name);
    notes.push_back("Attached PDF: " + absl::StrJoin(names, ", ") + " — tap SAVE to put it in your library.");
  }
  if (!m.Attach.empty())
    notes.push_back("Other attachments (not downloaded): " + absl::StrJoin(m.Attach, ", ") + ".");
  if (m.Cut) notes.push_back("This is a large message; only its beginning was downloaded.");
  return absl::StrJoin(notes, " ");
}

void App::open(int i) {
  const imap::Account* a = account();
  box* b = currentBox();
  if (!a || !b || i < 0 || static_cast<size_t>(i) >= b->Msgs.size()) return;
  Msg& m = b->Msgs[i];
  if (!m.Opened) {
    m.Opened = true;
    save();
  }
  absl::TimeZone loc = cfg.Loc.value_or(absl::LocalTimeZone());
  setMode(Mode::Msg);
  docPage = 0;
  opened = msgRef{boxKey(a->User, currentName()), b->Validity, m.UID};
  menuMsg.clear();
  menuBad.clear();
  bool canReply = canSend(a) && (!m.ReplyTo.empty() || !m.Addr.empty());
  bool saveable = m.HasBody;
  bool canForward = canSend(a);
  // The function keeps copies of what it lays out, not the message: the cache may change under
  // an open article (a check, a deletion), and a rotation must show what was opened.
  std::string note = closingNote(m, loc);
  if (std::string k = keptNote(outbox, *opened, loc); !k.empty()) note += note.empty() ? k : " " + k;
  mkDoc = [this, title = m.Subject.empty() ? std::string("(no subject)") : m.Subject, source = a->Name,
           envelope = envelopeLine(m, loc), blocks = m.Blocks.Get(), note = std::move(note), saveable, canReply, canForward] {
    mu.AssertHeld();  // laid out again under the lock: a rotation, a change of text size
    ui::Doc d = r.NewDoc(title, source, envelope, blocks, note);
    d.Save = saveable;
    d.Reply = canReply;
    d.Forward = canForward;
    return d;
  };
  doc = mkDoc();
  rp = reply{};
  draw();
}

}  // namespace app

namespace app {

namespace {

// The open message as an article: its pages, SAVE... and REPLY.
class messageScreen : public Screen {
 public:
  using Screen::Screen;

  void draw() ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override {
    if (a.doc) {
      a.show(a.r.Article(*a.doc, a.docPage));
    } else {
      a.drawInbox();  // no open message: the inbox shows
    }
  }

  void tap(const base::Context& ctx, int x, int y) ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override {
    (void)ctx;
    const ui::Geometry& g = ui::Geom();
    if (a.doc && a.doc->Reply && g.REPLY.In(x, y)) {
      a.startReply();
    } else if (a.doc && a.doc->Forward && ui::ForwardButton().In(x, y)) {
      a.startForward();
    } else if (a.doc && a.doc->Save && g.SAVE.In(x, y)) {
      a.setMode(Mode::Save);
      a.draw();
      a.turned();
    } else if (g.BACK.In(x, y)) {
      a.back();
    } else if (y < ui::kTopBar) {
      if (x < g.W / 2) a.back();
    } else {
      page(x < g.W / 3 ? -1 : +1);
    }
  }

  void page(int delta) ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override {
    if (a.doc) a.flip(a.docPage, a.doc->Pages(), delta);
  }

  bool needsMessage() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override { return true; }
};

}  // namespace

std::unique_ptr<Screen> NewMessageScreen(App& a) { return std::make_unique<messageScreen>(a); }

}  // namespace app
