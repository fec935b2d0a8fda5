// The mail check: every account's current mailbox fetched at once in background tasks, merged
// with what is cached, bodies parsed and their pictures and PDFs stored; then one status line.
#include <algorithm>
#include <set>
#include <thread>

#include "absl/time/clock.h"
#include "app/app.h"
#include "app/screen.h"
#include "app/words.h"
#include "base/text.h"
#include "store/folder.h"
#include "ui/ui.h"

namespace app {

namespace {

// What check merges: a cached message, or a new one made from the fetched header.
Msg merged(const imap::Fetched& f, std::map<uint32_t, Msg>& cached) {
  auto it = cached.find(f.UID);
  if (it != cached.end()) return std::move(it->second);
  Msg m;
  m.UID = f.UID;
  mailmsg::HeaderInfo h = mailmsg::ParseHeader(f.Header);
  m.From = h.From;
  m.Addr = h.Addr;
  m.Subject = h.Subject;
  m.Date = h.Date == base::kZeroTime ? f.Date : h.Date;
  return m;
}

// Carries the marks the tablet set on cached messages while a check ran (opened, replied,
// saved) into the box the check is about to store, which was built from a copy taken before.
void keepMarks(const box& now, box& fresh) {
  if (now.Validity != fresh.Validity) return;  // other UIDs: the marks belong to other messages
  std::map<uint32_t, const Msg*> byUID;
  for (const Msg& m : now.Msgs) byUID[m.UID] = &m;
  for (Msg& m : fresh.Msgs) {
    auto it = byUID.find(m.UID);
    if (it == byUID.end()) continue;
    const Msg& old = *it->second;
    m.Opened = m.Opened || old.Opened;
    if (old.Replied > m.Replied) {
      m.Replied = old.Replied;
      m.Written = old.Written;
    }
    for (const auto& [what, done] : old.Saved)
      if (done) m.Saved[what] = true;
  }
}

}  // namespace

void App::Refresh(const base::Context& ctx) {
  mu.Lock();
  startCheck(ctx);
}

void App::startCheck(const base::Context& ctx) {
  if (loading || !cfg.Fetch || cfg.Accounts.empty()) {
    mu.Unlock();
    return;
  }
  loading = true;
  lastCheck = std::chrono::steady_clock::now();
  status = settingsNote;  // said at start, it stays until this check has said its own
  news.clear();
  if (inboxShown()) draw();
  std::vector<imap::Account> accounts = cfg.Accounts;
  Deliverer deliver = cfg.Deliver;
  SentHolds inSent = cfg.InSent;
  std::string outboxes = outboxDir();
  mu.Unlock();

  bool started = spawn([this, ctx, accounts = std::move(accounts), deliver, inSent, outboxes] {
    std::vector<std::string> messages;  // guarded by mu, in the order the accounts finish
    bool anyOK = false;
    std::vector<std::thread> tasks;
    auto one = [&](const imap::Account& a) {
      base::Status r = check(ctx, a);
      absl::MutexLock g(&mu);
      if (r) {
        anyOK = true;
      } else {
        messages.push_back(StatusWords(a.Name, r.error()));
      }
    };
    for (const auto& a : accounts) {
      try {
        tasks.emplace_back(one, std::cref(a));
      } catch (const std::system_error&) {
        one(a);  // no thread to be had: check this account here
      }
    }
    for (auto& t : tasks) t.join();
    // A check is a chance for the replies that wait: the network may be back.
    std::optional<delivered> d;
    if (deliver) d = deliverKept(ctx, outboxes, accounts, deliver, inSent);

    absl::MutexLock g(&mu);
    loading = false;
    status.clear();
    news = lostOpen ? kLostOpen : "";
    if (!settingsNote.empty()) messages.insert(messages.begin(), settingsNote);
    settingsNote.clear();
    lostOpen = false;
    for (size_t i = 0; i < messages.size(); i++) {
      if (i) status += kStatusJoin;
      status += messages[i];
    }
    if (d) {
      flushed(*d);
      retryLater(ctx);
    }
    if (anyOK) st.Updated = now();
    // A check that found everything as cached leaves mail.json alone: rewriting megabytes of
    // the same cache would cost more than the check's own round trips. Only the time of the
    // check is then not kept, so a restart may check once more than it needed to. Pruning costs
    // two folder listings and runs anyway: it also clears what a writer killed earlier left.
    prune();
    if (checkChanged) save();
    checkChanged = false;
    redrawOutboxState();
  });
  // Without a thread there is no check: say so, and let the next tap on refresh try again.
  if (!started) {
    absl::MutexLock lock(&mu);
    loading = false;
    status = "Could not check: no thread to check with";
    if (inboxShown()) draw();
  }
}

base::Status App::check(const base::Context& ctx, const imap::Account& account) {
  std::string key, mailbox;
  std::map<uint32_t, Msg> cached;
  uint32_t validity = 0;
  int column = 0;
  Fetcher fetch;
  int keep = 0;
  {
    absl::MutexLock g(&mu);
    fetch = cfg.Fetch;
    keep = cfg.Keep;
    auto cur = st.Current.find(account.User);
    mailbox = cur == st.Current.end() ? "" : cur->second;
    key = boxKey(account.User, mailbox);
    if (auto it = st.Boxes.find(key); it != st.Boxes.end()) {
      validity = it->second.Validity;
      for (const auto& m : it->second.Msgs) cached[m.UID] = m;
    }
    // The geometry changes only under mu; pictures are fitted to the column as it is now.
    column = ui::Geom().W - 2 * ui::Geom().A;
  }

  std::set<uint32_t> withBody;
  for (const auto& [uid, m] : cached)
    if (m.HasBody && !m.Blocks.Damaged()) withBody.insert(uid);
  imap::Want want([&withBody](uint32_t uid) { return !withBody.contains(uid); });
  // What the cache holds needs only the server's word that it is still there, not its header.
  want.validity = validity;
  for (const auto& [uid, m] : cached) want.held.push_back(uid);
  // A mailbox recreated on the server has new UIDs: nothing cached can be trusted.
  auto trust = [&](uint32_t v) {
    if (v != validity) cached.clear();
  };
  // Each body is parsed and stored as soon as it has arrived, while the server sends the next;
  // the box is put together in the server's order once all have come.
  std::map<uint32_t, Msg> ready;
  auto arrived = [&](uint32_t v, imap::Fetched& f) {
    trust(v);
    ready.insert_or_assign(f.UID, update(ctx, f, cached, msgKey(key, v, f.UID), column));
  };
  auto [res, err] = fetch(ctx, account, mailbox, keep, want, arrived);
  if (!err && res.Msgs.empty()) return err;
  trust(res.Validity);

  box nb;
  nb.Validity = res.Validity;
  nb.Msgs.reserve(res.Msgs.size());
  for (auto& f : res.Msgs) {
    auto it = ready.find(f.UID);
    if (it != ready.end()) {
      nb.Msgs.push_back(std::move(it->second));
      ready.erase(it);
    } else {
      nb.Msgs.push_back(update(ctx, f, cached, msgKey(key, res.Validity, f.UID), column));
    }
  }

  absl::MutexLock g(&mu);
  bool present = false;
  for (const auto& a : cfg.Accounts) present = present || base::EqualFold(a.User, account.User);
  // An account removed while it was checked leaves no trace.
  if (!present) return base::Ok();
  box& stored = st.Boxes[key];
  keepMarks(stored, nb);
  if (!(stored == nb)) {
    stored = std::move(nb);
    checkChanged = true;
  }
  if (!res.Boxes.empty() && st.Labels[account.User] != res.Boxes) {
    st.Labels[account.User] = std::move(res.Boxes);
    checkChanged = true;
  }
  replaced(key);
  return err;
}

void App::replaced(const std::string& key) {
  const box& b = st.Boxes[key];
  if (sel.box == key && !sel.picked.empty()) {
    // Under another validity the ticked UIDs name other messages: the ticks, and the confirmation
    // given for them, go. Under the same one only the ticks of messages no longer there go.
    size_t before = sel.picked.size();
    if (b.Validity != sel.validity) {
      sel.picked.clear();
    } else {
      std::erase_if(sel.picked, [&b](const auto& tick) {
        return std::none_of(b.Msgs.begin(), b.Msgs.end(), [&](const Msg& m) { return m.UID == tick.first; });
      });
    }
    if (sel.picked.size() != before) sel.confirm = false;
  }
  Screen& s = screen();
  s.held();
  if (s.needsMessage() && opened && opened->box == key && !msg()) {
    lostOpen = true;
    back();
  }
}

Msg App::update(const base::Context& ctx, imap::Fetched& f, std::map<uint32_t, Msg>& cached,
                const std::string& key, int column) {
  Msg m = merged(f, cached);
  m.Unread = !f.Seen;
  m.Answered = f.Answered;
  m.Labels = f.Labels;
  mailmsg::Thread th = mailmsg::ParseThread(f.Header);
  if (!th.MessageID.empty() || !th.ReplyTo.empty() || !th.To.empty() || !th.Cc.empty()) {
    m.MsgID = th.MessageID;
    m.Refs = th.References;
    m.ReplyTo = th.ReplyTo;
    m.To = std::move(th.To);
    m.Cc = std::move(th.Cc);
  }
  if (!f.Raw.empty() && (!m.HasBody || m.Blocks.Damaged())) {
    auto parsed = mailmsg::Parse(f.Raw);
    std::string().swap(f.Raw);  // the text is no longer needed; a large one goes at once
    if (parsed) body(ctx, m, *parsed, key, f.Partial, column);
  }
  return m;
}

void App::body(const base::Context& ctx, Msg& m, mailmsg::Parsed& p, const std::string& key,
               bool partial, int column) {
  m.Attach = std::move(p.Attach);
  m.HasBody = true;
  m.Cut = partial;
  m.Blocks = pictures2(ctx, key, m.Attach, p, column);
  m.Files.clear();
  m.Links = std::move(p.Links);
  for (size_t i = 0; i < p.Files.size(); i++) {
    // Without mu: the data folder is set before any thread starts.
    std::string path = store::keepFile(ABSL_TS_UNCHECKED_READ(cfg).DataDir,
                                       key + "|pdf|" + std::to_string(i), p.Files[i].Data);
    if (!path.empty()) {
      m.Files.push_back({p.Files[i].Name, path});
    } else {
      m.Attach.push_back(p.Files[i].Name);
    }
  }
  if (m.From.empty()) {
    m.From = p.From;
    m.Addr = p.Addr;
  }
  if (m.Subject.empty()) m.Subject = p.Subject;
}

}  // namespace app
