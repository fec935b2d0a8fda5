// Selection and deletion: ticking messages of the inbox, the DELETE button that asks for a second
// tap, and the background task that moves the ticked messages to the Trash and then updates the
// cache. The cache changes only after the server has confirmed.
#include <algorithm>
#include <string_view>

#include "absl/strings/str_format.h"
#include "app/app.h"
#include "app/words.h"
#include "imap/imap.h"

namespace app {

namespace {

// Mailbox labels of a trash folder: deleting from one of these is for good.
constexpr std::string_view kTrashLabels[] = {"Trash", "Bin", "Deleted Items", "Deleted Messages"};

// Whether mailbox ("" the inbox) is one of the account's trash folders.
bool inTrash(const std::vector<imap::Box>& boxes, const std::string& mailbox) {
  if (mailbox.empty()) return false;
  for (const imap::Box& b : boxes) {
    if (b.Name != mailbox) continue;
    return std::find(std::begin(kTrashLabels), std::end(kTrashLabels), b.Label) !=
           std::end(kTrashLabels);
  }
  return false;
}

std::string deletedText(size_t n, bool final) {
  std::string count = n == 1 ? "1 message" : absl::StrFormat("%d messages", n);
  return count + (final ? " deleted for good" : " moved to Trash");
}

}  // namespace

void App::selectView(ui::InboxView& v) {
  v.CanSelect = cfg.Delete && account() && !v.Rows.empty();
  if (!sel.on) return;
  v.Selecting = true;
  v.Ticked = static_cast<int>(sel.picked.size());
  v.Confirm = sel.confirm;
  v.Busy = sel.busy;
  if (const box* b = currentBox()) {
    for (size_t i = 0; i < b->Msgs.size() && i < v.Rows.size(); i++) {
      v.Rows[i].Picked = sel.picked.contains(b->Msgs[i].UID);
    }
  }
}

void App::toggle(int i) {
  box* b = currentBox();
  if (!b || i < 0 || static_cast<size_t>(i) >= b->Msgs.size()) return;
  const uint32_t uid = b->Msgs[i].UID;
  if (sel.picked.empty()) {
    sel.box = boxKey(account()->User, currentName());
    sel.validity = b->Validity;
  }
  if (!sel.picked.erase(uid)) sel.picked[uid] = true;
  // The user confirmed another set of messages than the one now ticked.
  sel.confirm = false;
  draw();
}

void App::tapDelete(const base::Context& ctx) {
  if (sel.picked.empty() || sel.busy) return;
  if (!sel.confirm) {
    sel.confirm = true;
    draw();
    return;
  }
  const imap::Account* a = account();
  const box* b = currentBox();
  if (!a || !b || !cfg.Delete) {
    sel = selection{};
    draw();
    return;
  }
  std::vector<uint32_t> uids, read;
  for (const Msg& m : b->Msgs) {
    if (!sel.picked.contains(m.UID)) continue;
    uids.push_back(m.UID);
    if (m.Opened && m.Unread) read.push_back(m.UID);
  }
  const std::string mailbox = currentName();
  sel.busy = true;
  status.clear();
  news.clear();
  draw();
  // The server is told the validity the ticks were made under, so it refuses when its mailbox
  // is no longer the one the user saw.
  bool started = spawn([this, ctx, del = cfg.Delete, account = *a, mailbox, validity = sel.validity,
                        uids, read, key = sel.box] {
    base::Status r = del(ctx, account, mailbox, validity, uids, read);
    absl::MutexLock g(&mu);
    deleted(account, mailbox, validity, uids, key, r);
  });
  if (!started) {
    deleted(*a, mailbox, sel.validity, uids, sel.box, base::Fail("could not start the deletion; try again"));
  }
}

void App::deleted(const imap::Account& account, const std::string& mailbox, uint32_t validity,
                  const std::vector<uint32_t>& uids, const std::string& key,
                  const base::Status& result) {
  sel.confirm = false;
  sel.busy = false;
  if (!result) {
    // The ticks stay, so the user may try again.
    status = StatusWords(account.Name, result.error());
  } else {
    // A check may have replaced the mailbox meanwhile; under another UIDVALIDITY these UIDs
    // name other messages, which are still on the server.
    auto it = st.Boxes.find(key);
    if (it != st.Boxes.end() && it->second.Validity == validity) {
      std::erase_if(it->second.Msgs, [&uids](const Msg& m) {
        return std::find(uids.begin(), uids.end(), m.UID) != uids.end();
      });
    }
    auto labels = st.Labels.find(account.User);
    bool final = labels != st.Labels.end() && inTrash(labels->second, mailbox);
    news = deletedText(uids.size(), final);
    sel = selection{};
    prune();
    save();
  }
  if (inboxShown()) draw();
}

}  // namespace app
