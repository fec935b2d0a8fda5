// Opening a signed-in connection, and the operations that each use one connection of their own:
// the account test, the mail fetch and the move to Trash.
#include <memory>

#include "imap/imap.h"
#include "imap/patterns.h"

namespace imap {

std::string dialAddress(const std::string& host) {
  if (net::SplitHostPort(host)) return host;
  if (host.find(':') == std::string::npos) return host + ":993";
  return "[" + host + "]:993";  // a bare IPv6 address
}

base::Result<dialed> dial(const base::Context& ctx, const Account& account,
                          const net::RootPool& roots) {
  const Limits lim = CurrentLimits();
  auto stream = PW_TRY(net::DialTLS(ctx, dialAddress(account.Host), lim.connect, roots));
  auto conn = std::make_unique<Conn>(std::move(stream));
  // From here a cancelled context closes the socket, which breaks any read or write.
  auto watch = std::make_shared<net::CancelWatch>(ctx, *conn->c);
  base::Status st = greet(*conn);
  if (st) st = conn->signIn(account);
  if (!st) {
    watch.reset();
    conn->c->Close();
    return std::unexpected(st.error());
  }
  Conn* c = conn.get();
  dialed out;
  out.conn = std::move(conn);
  // Everything asked has been answered by now: the server's goodbye is not worth a round trip.
  out.close = [c, watch]() mutable {
    (void)c->send("LOGOUT");
    watch.reset();
    c->c->Close();
  };
  return out;
}

base::Status Check(const base::Context& ctx, const Account& account, const net::RootPool& roots) {
  dialed d = PW_TRY(dial(ctx, account, roots));
  d.close();
  return {};
}

std::pair<Result, base::Status> Fetch(const base::Context& ctx, const Account& account,
                                      const net::RootPool& roots, const std::string& mailbox, int n,
                                      const Want& want, const Arrived& arrived) {
  auto d = dial(ctx, account, roots);
  if (!d) return {Result{}, std::unexpected(d.error())};
  // The list and the mailbox's opening share one round trip.
  Conn& c = *d->conn;
  auto list = c.send(kListAll);
  const Conn::opening o = c.open(account, mailbox, want);
  std::vector<Box> boxes;  // a failed listing leaves the list empty
  if (list) {
    if (replies rep = c.collect(*list); rep.err) boxes = boxesOf(rep.resps);
  }
  auto [res, err] = c.latest(o, account, n, want, arrived);
  d->close();
  res.Boxes = std::move(boxes);
  return {std::move(res), std::move(err)};
}

base::Status Trash(const base::Context& ctx, const Account& account, const net::RootPool& roots,
                   const std::string& mailbox, uint32_t validity,
                   const std::vector<uint32_t>& uids, const std::vector<uint32_t>& read) {
  if (uids.empty()) return {};
  dialed d = PW_TRY(dial(ctx, account, roots));
  auto st = d.conn->trash(mailbox.empty() ? "INBOX" : mailbox, validity, uids, read);
  d.close();
  return st;
}

}  // namespace imap
