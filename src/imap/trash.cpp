// Moving messages to the Trash: MOVE where the server has it (RFC 6851), else COPY, STORE
// \Deleted and an expunge limited to our UIDs where UIDPLUS allows (RFC 4315).
#include <map>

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

}  // namespace

base::Error NoTrashError() { return base::Error{"this account has no Trash folder"}; }

base::Error MailboxChangedError() {
  return base::Error{"the mailbox changed since it was last checked; tap REFRESH and try again"};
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
                         const std::vector<uint32_t>& uids) {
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
  } else if (capabilities.contains("MOVE")) {
    return cmd("UID MOVE %s %s", set, quote(trashName)).err;
  } else {
    rep = cmd("UID COPY %s %s", set, quote(trashName));
    if (!rep.err) return rep.err;
    rep = cmd("UID STORE %s +FLAGS.SILENT (\\Deleted)", set);
    if (!rep.err) return rep.err;
  }
  if (capabilities.contains("UIDPLUS")) return cmd("UID EXPUNGE %s", set).err;
  return cmd("EXPUNGE").err;
}

}  // namespace imap
