// Moving messages to the Trash: MOVE where the server has it (RFC 6851), else COPY, STORE
// \Deleted and an expunge limited to our UIDs where UIDPLUS allows (RFC 4315).
#include <algorithm>
#include <map>
#include <set>

#include "absl/strings/str_join.h"
#include "imap/imap.h"
#include "imap/patterns.h"
#include "imap/text.h"

namespace imap {

namespace {

// Where a server without the \Trash attribute usually keeps deleted mail, most likely first.
constexpr std::string_view kTrashNames[] = {
    "[Gmail]/Trash",    "[Google Mail]/Trash", "Trash",       "Deleted Items", "Deleted Messages",
    "Deleted",          "INBOX.Trash",         "INBOX/Trash", "Bin"};

// The UIDs of one SEARCH response; none when the response is another one.
void searched(std::string_view text, std::set<uint32_t>& out) {
  constexpr std::string_view head = "* SEARCH";
  if (!base::StartsWithFold(text, head)) return;
  text.remove_prefix(head.size());
  while (!text.empty()) {
    const size_t end = std::min(text.find(' '), text.size());
    if (auto uid = base::ParseDecimal<uint32_t>(text.substr(0, end))) out.insert(*uid);
    text.remove_prefix(std::min(end + 1, text.size()));
  }
}

// Without UIDPLUS the only expunge there is removes every message marked \Deleted, also those
// another mail program marked and the user may still want back. Those lose the mark for the
// moment of the EXPUNGE and get it back after, so only our messages go.
base::Status expungeOnly(Conn& c, const std::vector<uint32_t>& uids) {
  auto found = c.cmd("UID SEARCH DELETED");
  if (!found.err) return found.err;
  std::set<uint32_t> marked;
  for (const response& resp : found.resps) searched(resp.text, marked);
  for (uint32_t uid : uids) marked.erase(uid);
  if (marked.empty()) return c.cmd("EXPUNGE").err;

  const std::string others = uidSet({marked.begin(), marked.end()});
  auto rep = c.cmd("UID STORE %s -FLAGS.SILENT (\\Deleted)", others);
  if (!rep.err) return rep.err;
  rep = c.cmd("EXPUNGE");
  // Our messages are gone whether or not the marks come back: a mark that cannot be restored
  // only leaves a message undeleted.
  c.cmd("UID STORE %s +FLAGS.SILENT (\\Deleted)", others);
  return rep.err;
}

}  // namespace

base::Error NoTrashError() {
  return base::Error{"this account has no Trash folder", base::ErrorKind::NoTrash};
}

base::Error MailboxChangedError() {
  return base::Error{"the mailbox changed since it was last checked; tap REFRESH and try again",
                     base::ErrorKind::MailboxChanged};
}

std::string uidSet(const std::vector<uint32_t>& uids) { return absl::StrJoin(uids, ","); }

base::Result<std::string> Conn::trashBox() {
  auto rep = cmd("LIST \"\" \"*\"");
  PW_TRY(rep.err);
  std::map<std::string, std::string> byName;
  for (const response& resp : rep.resps) {
    auto l = parseList(resp);
    if (!l || !l->selectable()) continue;
    if (contains(l->attrs, "\\trash")) return l->name;
    byName.emplace(base::Lower(l->name), l->name);
  }
  for (std::string_view name : kTrashNames) {
    if (auto it = byName.find(base::Lower(name)); it != byName.end()) return it->second;
  }
  return std::unexpected(NoTrashError());
}

base::Status Conn::trash(const std::string& mailbox, uint32_t validity,
                         const std::vector<uint32_t>& uids, const std::vector<uint32_t>& read) {
  const std::set<std::string> capabilities = caps();
  const std::string trashName = PW_TRY(trashBox());
  auto rep = cmd("SELECT %s", quote(mailbox));
  if (!rep.err) return rep.err;
  uint32_t now = 0;
  for (const response& resp : rep.resps) {
    std::string_view digits;
    if (match(resp.text, reValidity(), &digits)) now = base::ParseDecimal<uint32_t>(digits).value_or(0);
  }
  // Under another UIDVALIDITY the same UIDs may name other messages.
  if (validity != 0 && validity != now) return std::unexpected(MailboxChangedError());

  const std::string set = uidSet(uids);
  if (base::EqualFold(mailbox, trashName)) {
    rep = cmd("UID STORE %s +FLAGS.SILENT (\\Deleted)", set);
    if (!rep.err) return rep.err;
  } else {
    // The mailbox is otherwise only ever examined, so a message read on the tablet is unread on
    // the server; its copy in the Trash takes its flags from here. A mark that does not take only
    // leaves it unread there, which is no reason to keep it out of the Trash.
    if (!read.empty()) cmd("UID STORE %s +FLAGS.SILENT (\\Seen)", uidSet(read));
    if (capabilities.contains("MOVE")) return cmd("UID MOVE %s %s", set, quote(trashName)).err;
    rep = cmd("UID COPY %s %s", set, quote(trashName));
    if (!rep.err) return rep.err;
    rep = cmd("UID STORE %s +FLAGS.SILENT (\\Deleted)", set);
    if (!rep.err) return rep.err;
  }
  if (capabilities.contains("UIDPLUS")) return cmd("UID EXPUNGE %s", set).err;
  return expungeOnly(*this, uids);
}

}  // namespace imap
