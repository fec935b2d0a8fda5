// Filing a copy of a sent reply: most submission servers do not keep what they send, so the copy
// is appended to the account's Sent mailbox (RFC 6154 \Sent) with a synchronizing literal
// (RFC 3501 APPEND), unless a message with the same Message-ID is already there.
#include "imap/imap.h"
#include "imap/patterns.h"
#include "imap/text.h"

namespace imap {

namespace {

base::Error noSent() { return base::Error{"this account has no Sent folder"}; }

base::Result<std::string> sentBox(Conn& conn) {
  auto rep = conn.cmd("LIST \"\" \"*\"");
  PW_TRY(rep.err);
  for (const response& resp : rep.resps) {
    auto l = parseList(resp);
    if (l && l->selectable() && contains(l->attrs, "\\sent")) return l->name;
  }
  return std::unexpected(noSent());
}

// Whether the mailbox holds a message with this Message-ID.
base::Result<bool> holds(Conn& conn, const std::string& box, std::string_view messageID) {
  PW_TRY(conn.cmd("EXAMINE %s", quote(box)).err);
  auto rep = conn.cmd("UID SEARCH HEADER Message-ID %s", quote(messageID));
  PW_TRY(rep.err);
  for (const response& resp : rep.resps) {
    std::string_view t = resp.text;
    if (!t.starts_with("* SEARCH")) continue;
    t.remove_prefix(8);
    if (!base::TrimSpace(t).empty()) return true;
  }
  return false;
}

// The tagged reply of the command with tag t; untagged responses are skipped. With continue set,
// a continuation request ends the wait too (and counts as success).
base::Status awaitTagged(Conn& conn, const std::string& t, bool orContinue) {
  for (;;) {
    const response resp = PW_TRY(conn.read());
    if (orContinue && resp.text.starts_with("+")) return {};
    if (!resp.text.starts_with(t)) continue;
    std::string status = resp.text.substr(t.size());
    if (base::StartsWithFold(status, "OK")) {
      // An OK before the literal was sent would leave its bytes to be read as commands.
      if (orContinue) return base::Fail("imap: the server did not ask for the message");
      return {};
    }
    return std::unexpected(Refused{std::move(status)}.Err());
  }
}

base::Status append(Conn& conn, const std::string& box, std::string_view message) {
  ++conn.tag;
  std::string t = "a";
  t += std::to_string(conn.tag);
  t += ' ';
  conn.c->SetDeadline(base::Clock::now() + conn.lim.command);
  std::string line = t;
  line += "APPEND " + quote(box) + " (\\Seen) {" + std::to_string(message.size()) + "}\r\n";
  PW_TRY(conn.c->Write(line));
  PW_TRY(awaitTagged(conn, t, true));
  PW_TRY(conn.c->Write(message));
  PW_TRY(conn.c->Write("\r\n"));
  return awaitTagged(conn, t, false);
}

}  // namespace

base::Status FileSent(const base::Context& ctx, const Account& account, const net::RootPool& roots,
                      std::string_view message, std::string_view messageID) {
  dialed d = PW_TRY(dial(ctx, account, roots));
  base::Status st = [&]() -> base::Status {
    const std::string box = PW_TRY(sentBox(*d.conn));
    if (!messageID.empty() && PW_TRY(holds(*d.conn, box, messageID))) return {};
    return append(*d.conn, box, message);
  }();
  d.close();
  return st;
}

base::Result<bool> InSent(const base::Context& ctx, const Account& account,
                          const net::RootPool& roots, std::string_view messageID) {
  dialed d = PW_TRY(dial(ctx, account, roots));
  base::Result<bool> found = [&]() -> base::Result<bool> {
    const std::string box = PW_TRY(sentBox(*d.conn));
    return holds(*d.conn, box, messageID);
  }();
  d.close();
  return found;
}

}  // namespace imap
