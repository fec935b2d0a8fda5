// Drawing the inbox: the view record filled from the mail cache, and the rows of the current
// mailbox.
#include <algorithm>
#include <string_view>

#include "absl/strings/str_join.h"

#include "app/app.h"
#include "app/screen.h"
#include "base/text.h"
#include "imap/imap.h"

namespace app {

namespace {

// The snippet stops this many bytes in: the row shows one line of it at most.
constexpr size_t kSnippetBytes = 220;

// Labels of a Sent mailbox, Gmail's and the common servers' (the special-use attribute is not
// kept in the cache, and caches written before would not have it).
constexpr std::string_view kSentLabels[] = {"Sent", "Sent Mail", "Sent Items", "Sent Messages"};

}  // namespace

bool sentBox(const std::vector<imap::Box>& boxes, const std::string& mailbox) {
  if (mailbox.empty()) return false;
  for (const imap::Box& b : boxes) {
    if (b.Name != mailbox) continue;
    return std::any_of(std::begin(kSentLabels), std::end(kSentLabels),
                       [&](std::string_view l) { return base::EqualFold(b.Label, l); });
  }
  return false;
}

ui::Row inboxRow(const Msg& m, bool sent) {
  ui::Row r;
  r.From = m.From;
  if (sent && !m.To.empty()) {
    // Built in steps: GCC 12 at -O3 takes "text" + a temporary string for an overlapping copy.
    r.From = "To: ";
    r.From += absl::StrJoin(m.To, ", ");
  }
  r.Answered = m.Answered || m.Replied != base::kZeroTime;
  r.Subject = m.Subject;
  r.Date = m.Date;
  r.Labels = m.Labels;
  r.Unread = m.Unread && !m.Opened;
  // Only a file the user can put in the library counts: pictures show in the message, and the
  // attachments that are not kept cannot be saved.
  r.Attach = !m.Files.empty();
  // Only the first blocks are read: the rest of the body stays as stored until it is opened.
  m.Blocks.Each([&](const article::Block& b) {
    if (!b.Image.empty() || r.Snippet.size() > kSnippetBytes) return false;
    r.Snippet += b.Text;
    r.Snippet += ' ';
    return true;
  });
  return r;
}

ui::InboxView App::inboxView() {
  pages.resize(std::max<size_t>({pages.size(), cfg.Accounts.size(), 1}), 0);
  ui::InboxView v;
  for (const auto& a : cfg.Accounts) v.Accounts.push_back(a.Name);
  v.Tab = tab;
  v.Page = static_cast<size_t>(tab) < pages.size() ? pages[tab] : 0;
  v.Checked = st.Updated;
  v.Now = now();
  v.Loc = cfg.Loc.value_or(absl::LocalTimeZone());
  v.Status = status;
  v.News = news;
  if (std::string w = waitingNote(outbox); !w.empty()) v.News += (v.News.empty() ? "" : kStatusJoin) + w;
  v.Loading = loading;
  bool sent = false;
  if (const imap::Account* a = account()) {
    std::string cur = currentName();
    v.Label = cur.empty() ? "Inbox" : cur;
    v.Folders = !imap::GmailHost(*a);
    auto it = st.Labels.find(a->User);
    if (it != st.Labels.end()) {
      for (const auto& b : it->second) {
        if (cur.empty() ? b.Kind == imap::BoxKind::Inbox : b.Name == cur) {
          v.Label = b.Label;
          break;
        }
      }
      v.ShowLabel = it->second.size() > 1;
      sent = sentBox(it->second, cur);
    }
  } else {
    v.Empty = {"No mail account is set up yet.", "Add one here: you need your email address",
               "and, for most mail, an app password."};
  }
  if (const box* b = currentBox()) {
    v.Rows.reserve(b->Msgs.size());
    for (const auto& m : b->Msgs) v.Rows.push_back(inboxRow(m, sent));
  }
  selectView(v);
  // A new message is offered outside the selection, whose taps all belong to ticking.
  v.CanWrite = !sel.on && canWrite();
  return v;
}

void App::drawInbox() {
  auto [img, l] = r.Inbox(inboxView());
  lay = std::move(l);
  if (static_cast<size_t>(tab) < pages.size() && pages[tab] > lay.Pages - 1) {
    pages[tab] = std::max(0, lay.Pages - 1);
  }
  show(std::move(img));
}

}  // namespace app

namespace app {

namespace {

// The inbox: the accounts' tabs, the current mailbox's rows and, while selecting, the ticks and
// DELETE.
class inboxScreen : public Screen {
 public:
  using Screen::Screen;

  void draw() ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override { a.drawInbox(); }

  void tap(const base::Context& ctx, int x, int y) ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override {
    if (a.sel.on) {
      tapSelecting(ctx, x, y);
    } else {
      tapBrowsing(ctx, x, y);
    }
  }

  void page(int delta) ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override {
    if (static_cast<size_t>(a.tab) < a.pages.size()) a.flip(a.pages[a.tab], a.lay.Pages, delta);
  }

  // On the inbox a multi-finger tap leaves the selection, unless a deletion is running.
  void multiTap() ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) override {
    if (a.sel.on && !a.sel.busy) {
      a.sel = selection{};
      a.draw();
    }
  }

 private:
  void tapSelecting(const base::Context& ctx, int x, int y) ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) {
    if (a.lay.Cancel.In(x, y)) {
      if (!a.sel.busy) {
        a.sel = selection{};
        a.draw();
      }
    } else if (a.lay.Delete.In(x, y)) {
      a.tapDelete(ctx);
    } else if (!a.sel.busy) {
      if (int i = row(x, y); i >= 0) a.toggle(i);
    }
  }

  void tapBrowsing(const base::Context& ctx, int x, int y) ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) {
    if (a.lay.Select.In(x, y)) {
      a.status.clear();
      a.news.clear();
      a.sel = selection{.on = true};
      a.draw();
    } else if (a.lay.Settings.In(x, y)) {
      a.settingsSaveNote.clear();
      a.setMode(Mode::Settings);
      a.draw();
      a.turned();
    } else if (a.lay.Write.In(x, y)) {
      a.startWrite();
    } else if (a.lay.Exit.In(x, y)) {
      if (auto onExit = a.cfg.OnExit) a.later(std::move(onExit));
    } else if (a.lay.Refresh.In(x, y)) {
      a.later([&app = a, ctx] { app.Refresh(ctx); });  // the check takes the lock itself
    } else if (a.lay.Prev.In(x, y)) {
      page(-1);
    } else if (a.lay.Next.In(x, y)) {
      page(+1);
    } else if (a.lay.Box.In(x, y)) {
      a.setMode(Mode::Labels);
      a.labPage = 0;
      a.draw();
      a.turned();
    } else if (a.lay.Accounts.In(x, y)) {
      a.ac.note.clear();
      a.openAccounts();
      if (a.cfg.Accounts.empty()) a.startAdd();
    } else if (int t = tabAt(x, y); t >= 0) {
      if (t != a.tab) {
        a.tab = t;
        a.draw();
        a.turned();
      }
    } else if (int i = row(x, y); i >= 0) {
      a.open(i);
    }
  }

  // The index in the mailbox of the message whose row is at (x, y), or -1.
  int row(int x, int y) const ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) {
    for (size_t i = 0; i < a.lay.Rows.size() && i < a.lay.Index.size(); i++) {
      if (a.lay.Rows[i].In(x, y)) return a.lay.Index[i];
    }
    return -1;
  }

  int tabAt(int x, int y) const ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu) {
    for (size_t i = 0; i < a.lay.Tabs.size(); i++) {
      if (a.lay.Tabs[i].In(x, y)) return static_cast<int>(i);
    }
    return -1;
  }
};

}  // namespace

std::unique_ptr<Screen> NewInboxScreen(App& a) { return std::make_unique<inboxScreen>(a); }

}  // namespace app
