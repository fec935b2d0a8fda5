/*
 * Runs a private Dovecot IMAP server for tests, and provides helpers that fill it and connect to
 * it. The constructor makes a temporary folder and issues a certificate from a throwaway CA. It
 * writes the config and a password file, starts dovecot in the foreground and waits for its TLS
 * port. On failure it records a message in failure_ instead of throwing. Account builds
 * credentials for one of three loopback addresses, each advertising different capabilities. Create
 * and Put add folders and messages over a signed-in connection. Recorded returns a signed-in
 * connection whose later writes are captured.
 */
#include "imap/dovecot.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "testing/testca.h"

namespace imaptest {

namespace {

// Dovecot refuses to touch mail as root, so under root the mail belongs to nobody.
struct mailOwner {
  uid_t uid;
  gid_t gid;
  std::string user, group;
};

// Under root the mail goes to nobody's ids when that user exists. The names fall back to the
// numeric ids when no passwd or group entry matches.
mailOwner owner() {
  uid_t uid = getuid();
  gid_t gid = getgid();
  if (uid == 0) {
    if (const passwd* pw = getpwnam("nobody")) {
      uid = pw->pw_uid;
      gid = pw->pw_gid;
    }
  }
  const passwd* pw = getpwuid(uid);
  const group* gr = getgrgid(gid);
  return {uid, gid, pw ? pw->pw_name : std::to_string(uid), gr ? gr->gr_name : std::to_string(gid)};
}

std::string config(const std::string& dir, int port, const mailOwner& m,
                   const std::string& cert, const std::string& key) {
  std::ostringstream c;
  c << "base_dir = " << dir << "/run\n"
    << "state_dir = " << dir << "/state\n"
    << "log_path = " << dir << "/dovecot.log\n"
    << "protocols = imap\n"
    << "listen = 127.0.0.1, 127.0.0.2, 127.0.0.3\n"
    << "ssl = required\n"
    << "ssl_cert = <" << cert << "\n"
    << "ssl_key = <" << key << "\n"
    << "first_valid_uid = 0\nfirst_valid_gid = 0\n"
    << "mail_uid = " << m.uid << "\nmail_gid = " << m.gid << "\n"
    << "mail_fsync = never\n"
    << "auth_failure_delay = 0\n"
    << "auth_mechanisms = plain login\n"
    << "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u " << dir
    << "/passwd\n}\n"
    << "userdb {\n  driver = static\n  args = home=" << dir << "/home/%u\n}\n"
    << "mail_location = maildir:~/Maildir\n"
    << "namespace inbox {\n  inbox = yes\n  separator = /\n"
    << "  mailbox Trash {\n    special_use = \\Trash\n  }\n"
    << "  mailbox Sent {\n    special_use = \\Sent\n  }\n}\n"
    << "service imap-login {\n  inet_listener imap {\n    port = 0\n  }\n"
    << "  inet_listener imaps {\n    port = " << port << "\n    ssl = yes\n  }\n  chroot =\n  service_count = 0\n}\n"
    << "service anvil {\n  chroot =\n}\n"
    << "local 127.0.0.2 {\n  protocol imap {\n    imap_capability = IMAP4rev1 UIDPLUS\n  }\n}\n"
    << "local 127.0.0.3 {\n  protocol imap {\n    imap_capability = IMAP4rev1 LITERAL+\n  }\n}\n";
  // When not run as root, Dovecot's internal and login processes run as the current user.
  if (getuid() != 0) {
    c << "default_internal_user = " << m.user << "\ndefault_login_user = " << m.user << "\n"
      << "default_internal_group = " << m.group << "\n";
  }
  return c.str();
}

}  // namespace

Dovecot::Dovecot() {
  dir_ = std::make_unique<testkit::TempDir>();
  const std::string dir = dir_->Path();
  // Dovecot's unprivileged processes must reach their sockets and the mail below this folder.
  chmod(dir.c_str(), 0755);
  const mailOwner m = owner();
  const std::string home = dir + "/home";
  mkdir(home.c_str(), 0755);
  // The home folder must belong to the mail owner, because Dovecot creates each user's Maildir
  // below it.
  if (chown(home.c_str(), m.uid, m.gid) != 0) {
    failure_ = "chown of the mail folder failed";
    return;
  }
  testkit::TestCA ca;
  testkit::CertOptions opts;
  opts.dnsNames = {"localhost"};
  // The certificate names localhost and all three addresses, so TLS verification passes whichever
  // one is dialled.
  opts.ips = {"127.0.0.1", "127.0.0.2", "127.0.0.3"};
  auto files = ca.WriteFiles(dir, "dovecot", ca.Issue(opts));
  // roots_ trusts the test CA, so clients given Roots() accept this server.
  roots_.AddPEM(ca.CertPEM());
  caFile_ = files.ca;
  // Every user of example.org signs in with the same password (passwd-file needs each name, so
  // list plenty; the domain part keeps them addresses).
  {
    std::ofstream pw(dir + "/passwd");
    // The password file lists user0 to user199, all with the same PLAIN password.
    for (int i = 0; i < 200; ++i) pw << "user" << i << "@example.org:{PLAIN}" << kPassword << "\n";
  }
  port_ = testkit::FreePort();
  {
    std::ofstream conf(dir + "/dovecot.conf");
    conf << config(dir, port_, m, files.cert, files.key);
  }
  // -F keeps dovecot in the foreground, so the Process object owns it; its own output goes to
  // stdout.log.
  proc_ = std::make_unique<testkit::Process>(
      std::vector<std::string>{"dovecot", "-F", "-c", dir + "/dovecot.conf"}, dir + "/stdout.log");
  // The log is added to the failure so a config error shows up in the test.
  if (!testkit::WaitForTCP(port_)) failure_ = "dovecot did not start: " + Log();
}

Dovecot::~Dovecot() = default;

imap::Account Dovecot::Account(const std::string& user, const std::string& ip) const {
  // The host includes the port, and the address is the user name at example.org.
  return imap::Account{"Test", ip + ":" + std::to_string(port_), user + "@example.org", kPassword,
                       ""};
}

std::string Dovecot::Log() const {
  std::ifstream in(dir_->Path() + "/dovecot.log");
  std::ifstream out(dir_->Path() + "/stdout.log");
  std::stringstream s;
  // The text holds Dovecot's own log first, then whatever the process printed.
  s << in.rdbuf() << out.rdbuf();
  return s.str();
}

std::string Message(const std::string& subject, size_t size) {
  // The Message-ID is built from the subject, and X-Other lets tests see which header fields were
  // fetched.
  std::string m = "From: Sender <sender@example.org>\r\nTo: me@example.org\r\nSubject: " + subject +
                  "\r\nDate: Thu, 01 Jan 2026 10:00:00 +0000\r\nMessage-ID: <" + subject +
                  "@example.org>\r\nX-Other: not fetched with the headers\r\n\r\n";
  while (m.size() < size) m += "Body of " + subject + ", line " + std::to_string(m.size()) + ".\r\n";
  return m;
}

base::Status Create(const Dovecot& d, const imap::Account& a, const std::vector<std::string>& names) {
  imap::dialed conn = PW_TRY(imap::dial(base::Context::Background(), a, d.Roots()));
  base::Status st;
  for (const std::string& n : names) {
    auto rep = conn.conn->cmd("CREATE %s", imap::quote(n));
    // A refusal such as an existing folder is ignored. Any other failure is kept, and the last one
    // is returned after all names are tried.
    if (!rep.err && !imap::AsRefused(rep.err.error())) st = rep.err;
  }
  conn.close();
  return st;
}

base::Status Put(const Dovecot& d, const imap::Account& a, const std::string& mailbox,
                 const std::vector<Seed>& msgs) {
  imap::dialed conn = PW_TRY(imap::dial(base::Context::Background(), a, d.Roots()));
  // The CREATE's result is not checked, so an existing folder does not stop the append.
  if (mailbox != "INBOX") conn.conn->cmd("CREATE %s", imap::quote(mailbox));  // may exist
  base::Status st;
  for (const Seed& s : msgs) {
    // LITERAL+ lets the whole message go with the command line.
    const std::string date = s.date.empty() ? "" : " \"" + s.date + "\"";
    // The client refuses line breaks inside commands, so the message goes straight to the wire.
    imap::Conn& c = *conn.conn;
    // The tag takes the next number from the connection's own counter, so later cmd() calls do not
    // reuse it. The "p" prefix sets it apart from cmd's own tags.
    const std::string n = std::to_string(++c.tag);
    const std::string tag = "p" + n;
    // The {n+} form sends the message without waiting for a continuation, which only the LITERAL+
    // server advertises. The final CRLF ends the command.
    st = c.c->Write(absl::StrFormat("%s APPEND %s (%s)%s {%d+}\r\n%s\r\n", tag,
                                    imap::quote(mailbox), s.flags, date, s.raw.size(), s.raw));
    // Untagged responses are skipped until this tag's reply. A read error sets st, so the loop
    // ends on its next test.
    while (st) {
      auto r = c.read();
      if (!r) st = std::unexpected(r.error());
      if (!r || !r->text.starts_with(tag + " ")) continue;
      if (!r->text.starts_with(tag + " OK")) st = base::Fail(r->text);
      break;
    }
    // The first message that fails stops the remaining ones.
    if (!st) break;
  }
  conn.close();
  return st;
}

base::Result<std::unique_ptr<imap::Conn>> Recorded(const Dovecot& d, const imap::Account& a,
                                                   std::shared_ptr<std::string> written) {
  auto s = PW_TRY(
      net::DialTLS(base::Context::Background(), a.Host, std::chrono::seconds(20), d.Roots()));
  auto conn = PW_TRY(imap::NewConn(std::make_unique<recordStream>(std::move(s), written)));
  PW_TRY(conn->signIn(a));
  // Clearing after sign-in leaves the greeting exchange and the LOGIN with its password out of the
  // record. The caller sees only the commands sent afterwards.
  written->clear();
  return conn;
}

}  // namespace imaptest
