// Filing a copy of a sent reply: most submission servers do not keep what they send, so the copy
// is appended to the account's Sent mailbox (RFC 6154 \Sent), unless a message with the same
// Message-ID is already there. The literal goes unasked where the server allows it (RFC 7888
// LITERAL+), else after the server's go-ahead (RFC 3501 APPEND).
#include "imap/imap.h"
#include "imap/patterns.h"
#include "imap/text.h"

namespace imap {

namespace {

base::Error noSent() { return base::Error{"this account has no Sent folder"}; }

base::Result<std::string> sentBoxOf(const replies& rep) {
  PW_TRY(rep.err);
  for (const response& resp : rep.resps) {
    auto l = parseList(resp);
    if (l && l->selectable() && contains(l->attrs, "\\sent")) return l->name;
  }
  return std::unexpected(noSent());
}

base::Result<std::string> sentBox(Conn& conn) { return sentBoxOf(conn.cmd("LIST \"\" \"*\"")); }

// Whether the mailbox holds a message with this Message-ID: opening it and the search share one
// round trip.
base::Result<bool> holds(Conn& conn, const std::string& box, std::string_view messageID) {
  auto examine = conn.send("EXAMINE " + quote(box));
  auto search = conn.send("UID SEARCH HEADER Message-ID " + quote(messageID));
  // Read what was answered, whatever failed, so no reply is left for the next command.
  replies opened = examine ? conn.collect(*examine) : replies{{}, std::unexpected(examine.error())};
  replies rep = search ? conn.collect(*search) : replies{{}, std::unexpected(search.error())};
  PW_TRY(opened.err);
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

base::Status append(Conn& conn, const std::string& box, std::string_view message, bool unasked) {
  ++conn.tag;
  std::string t = "a";
  t += std::to_string(conn.tag);
  t += ' ';
  conn.c->SetDeadline(base::Clock::now() + conn.lim.command);
  std::string line = t;
  line += "APPEND " + quote(box) + " (\\Seen) {" + std::to_string(message.size());
  line += unasked ? "+}\r\n" : "}\r\n";
  PW_TRY(conn.c->Write(line));
  if (!unasked) PW_TRY(awaitTagged(conn, t, true));
  PW_TRY(conn.c->Write(message));
  PW_TRY(conn.c->Write("\r\n"));
  return awaitTagged(conn, t, false);
}

// Whether the capabilities listed in these responses include LITERAL+.
bool literalPlus(const replies& rep) {
  if (!rep.err) return false;
  for (const response& resp : rep.resps) {
    std::string_view t = resp.text;
    if (!t.starts_with("* CAPABILITY ")) continue;
    for (std::string_view w : split(t.substr(13), ' '))
      if (base::EqualFold(base::TrimSpace(w), "LITERAL+")) return true;
  }
  return false;
}

}  // namespace

base::Result<SentFiler> SentFiler::Open(const base::Context& ctx, const Account& account,
                                         const net::RootPool& roots) {
  SentFiler f;
  f.d_ = PW_TRY(dial(ctx, account, roots));
  Conn& c = *f.d_->conn;
  // The capabilities and the list share one round trip.
  auto caps = c.send("CAPABILITY");
  auto list = c.send("LIST \"\" \"*\"");
  replies capsRep = caps ? c.collect(*caps) : replies{{}, std::unexpected(caps.error())};
  replies listRep = list ? c.collect(*list) : replies{{}, std::unexpected(list.error())};
  f.literalPlus_ = literalPlus(capsRep);
  f.box_ = PW_TRY(sentBoxOf(listRep));
  return f;
}

base::Status SentFiler::File(std::string_view message, std::string_view messageID) {
  if (!d_) return base::Fail("imap: the filing sign-in is closed");
  Conn& c = *d_->conn;
  if (!messageID.empty() && PW_TRY(holds(c, box_, messageID))) return {};
  return append(c, box_, message, literalPlus_);
}

void SentFiler::Close() {
  if (d_ && d_->close) d_->close();
  d_.reset();
}

base::Status FileSent(const base::Context& ctx, const Account& account, const net::RootPool& roots,
                      std::string_view message, std::string_view messageID) {
  SentFiler f = PW_TRY(SentFiler::Open(ctx, account, roots));
  return f.File(message, messageID);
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
