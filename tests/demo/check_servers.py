"""Checks the running demo servers from the outside, as the program would reach them."""

import imaplib
import os
import re
import smtplib
import ssl
import sys
import urllib.error
import urllib.request

maildir, accounts_file, cafile, web, spare, smtp_port, offline = sys.argv[1:8]
demo_ca = ssl.create_default_context(cafile=cafile)
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


accounts = []
for line in open(accounts_file, encoding="utf-8"):
    if line.strip() and not line.startswith("#"):
        fields = [f.strip() for f in line.split("|")]
        accounts.append(tuple(fields[:4]))
        if len(fields) == 5:
            submit = fields[4]  # the one account with a sending server of its own
# The spare address has mail on the server but no line in accounts.txt: it is added by hand.
check(sorted([a[2] for a in accounts] + [spare]) == sorted(os.listdir(maildir)), "one account per mail folder")
check(spare not in [a[2] for a in accounts], "the spare address is left out of accounts.txt")
accounts.append(("Spare", accounts[0][1], spare, accounts[0][3]))

# Every local user can read the command lines of running processes: the password is on none.
for pid in filter(str.isdigit, os.listdir("/proc")):
    try:
        with open("/proc/%s/cmdline" % pid, "rb") as f:
            cmdline = f.read()
    except OSError:
        continue
    check(accounts[0][3].encode() not in cmdline,
          "the password shows on the command line of %r" % cmdline.replace(b"\0", b" ")[:80])

for name, host, user, password in accounts:
    hostname, port = host.rsplit(":", 1)
    check(hostname == "localhost", "%s: the server is named as its certificate says" % name)
    # A client that trusts only the system's roots must refuse the demo's certificate.
    try:
        imaplib.IMAP4_SSL(hostname, int(port), ssl_context=ssl.create_default_context()).logout()
        check(False, "%s: the demo certificate is trusted without the demo CA" % name)
    except ssl.SSLCertVerificationError:
        pass
    imap = imaplib.IMAP4_SSL(hostname, int(port), ssl_context=demo_ca)
    imap.login(user, password)
    typ, listed = imap.list()
    names = {re.search(rb'"/" "?([^"]*)"?$', entry).group(1).decode() for entry in listed}
    check("Trash" in names, "%s: has a Trash" % name)
    for box in os.listdir(os.path.join(maildir, user)):
        want = len([f for f in os.listdir(os.path.join(maildir, user, box)) if f.endswith(".eml")])
        typ, count = imap.select('"%s"' % box, readonly=True)
        check(typ == "OK" and int(count[0]) == want, "%s/%s: %d messages" % (name, box, want))
        if want:
            typ, msgs = imap.fetch("1:*", "(BODY.PEEK[])")
            for part in msgs:
                if isinstance(part, tuple):
                    left = re.findall(rb"@(?:AGO:\d+|WEB|PDF:[\w.-]+|PNG:[\w.-]+)@", part[1])
                    check(not left, "%s/%s: placeholders filled, left %r" % (name, box, left))
    imap.logout()


def get(path):
    try:
        with urllib.request.urlopen(web + path, context=demo_ca, timeout=20) as r:
            return r.status, r.read()
    except urllib.error.HTTPError as e:
        return e.code, b""


status, body = get("/img/harbour.png")
check(status == 200 and body.startswith(b"\x89PNG\r\n\x1a\n"), "the web server serves a picture")
status, body = get("/docs/programme.pdf")
check(status == 200 and body.startswith(b"%PDF-") and b"%%EOF" in body[-16:],
      "the web server serves a whole PDF")
check(get("/img/missing.png")[0] == 404, "an unknown path is not found")

# Replies: Home through the server with TLS from the first byte, Work through its own, which
# takes STARTTLS; both sign in only over TLS, and drop every connection while offline exists.
name, host, user, password = accounts[0]
with smtplib.SMTP_SSL("localhost", int(smtp_port), context=demo_ca, timeout=20) as s:
    check(s.login(user, password)[0] == 235, "Home signs in at the TLS server")
submit_host, submit_port = submit.rsplit(":", 1)
with smtplib.SMTP(submit_host, int(submit_port), timeout=20) as s:
    s.ehlo()
    check("starttls" in s.esmtp_features, "Work's server offers STARTTLS")
    check("auth" not in s.esmtp_features, "Work's server offers no sign-in before STARTTLS")
    s.starttls(context=demo_ca)
    check(s.login(accounts[1][2], password)[0] == 235, "Work signs in after STARTTLS")
open(offline, "w").close()
try:
    for port in (int(smtp_port), int(submit_port)):
        try:
            smtplib.SMTP("localhost", port, timeout=20).quit()
            check(False, "port %d answers while offline" % port)
        except (smtplib.SMTPServerDisconnected, ConnectionError):
            pass
finally:
    os.remove(offline)

if failures:
    sys.exit("demo check failed:\n  " + "\n  ".join(failures))
