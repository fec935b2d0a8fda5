// Drawing the inbox: the view record filled from the mail cache, and the rows of the current
// mailbox.
#include <algorithm>

#include "app/app.h"

namespace app {

namespace {

// The snippet stops this many bytes in: the row shows one line of it at most.
constexpr size_t kSnippetBytes = 220;

}  // namespace

ui::Row inboxRow(const Msg& m) {
  ui::Row r;
  r.From = m.From;
  r.Subject = m.Subject;
  r.Date = m.Date;
  r.Labels = m.Labels;
  r.Unread = m.Unread && !m.Opened;
  r.Attach = !m.Attach.empty();
  for (const auto& b : m.Blocks) {
    if (!b.Image.empty()) {
      r.Attach = true;
      break;
    }
  }
  for (const auto& b : m.Blocks) {
    if (!b.Image.empty() || r.Snippet.size() > kSnippetBytes) break;
    r.Snippet += b.Text;
    r.Snippet += ' ';
  }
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
  v.Loading = loading;
  if (const imap::Account* a = account()) {
    std::string cur = currentName();
    v.Label = cur.empty() ? "Inbox" : cur;
    auto it = st.Labels.find(a->User);
    if (it != st.Labels.end()) {
      for (const auto& b : it->second) {
        if (cur.empty() ? b.Kind == imap::BoxKind::Inbox : b.Name == cur) {
          v.Label = b.Label;
          break;
        }
      }
      v.ShowLabel = it->second.size() > 1;
    }
  } else {
    v.Empty = {"No mail account is set up yet.", "Add one here: you need your email address",
               "and, for most mail, an app password."};
  }
  if (const box* b = currentBox()) {
    v.Rows.reserve(b->Msgs.size());
    for (const auto& m : b->Msgs) v.Rows.push_back(inboxRow(m));
  }
  selectView(v);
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
