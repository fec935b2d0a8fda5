#!/usr/bin/env python3
"""Fills the demo's Dovecot with the demo mail, over IMAP with TLS as any client would.

Usage: PENWICK_DEMO_PASSWORD=PASSWORD seed.py MAILDIR PORT CAFILE WEBBASE
The password comes from the environment, never the command line, which any local user can read.
MAILDIR holds one folder per address, and in it one folder per mailbox of .eml files, appended
in name order so that UIDs follow the dates. The files are templates:
  @AGO:N@       the date N hours before now (the Date header; also the arrival time)
  @WEB@         the demo web server, e.g. https://localhost:8443
  @PDF:NAME@    a document of content.DOCUMENTS in base64
  @PNG:NAME@    a picture of content.PICTURES in base64
A file whose name ends in ".seen.eml" is appended as already read.
"""

import base64
import email.utils
import imaplib
import os
import re
import ssl
import sys
from datetime import datetime, timedelta, timezone

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import content  # noqa: E402


def b64(data):
    text = base64.b64encode(data).decode("ascii")
    return "\n".join(text[i:i + 76] for i in range(0, len(text), 76))


def fill(raw, web, now):
    """Returns the message with its placeholders filled, and its date."""
    when = [now]

    def ago(m):
        when[0] = now - timedelta(hours=int(m.group(1)))
        return email.utils.format_datetime(when[0])

    raw = re.sub(rb"@AGO:(\d+)@", lambda m: ago(m).encode(), raw)
    raw = raw.replace(b"@WEB@", web.encode())
    raw = re.sub(rb"@PDF:([\w.-]+)@", lambda m: b64(content.DOCUMENTS[m.group(1).decode()]()).encode(), raw)
    raw = re.sub(rb"@PNG:([\w.-]+)@", lambda m: b64(content.PICTURES[m.group(1).decode()]()).encode(), raw)
    # IMAP wants CRLF line ends; the files keep LF so they stay easy to edit.
    raw = raw.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
    return raw, when[0]


def quoted(name):
    return '"' + name.replace("\\", "\\\\").replace('"', '\\"') + '"'


def seed_account(maildir, user, port, ctx, password, web, now):
    imap = imaplib.IMAP4_SSL("localhost", port, ssl_context=ctx)
    imap.login(user, password)
    top = os.path.join(maildir, user)
    for box in sorted(os.listdir(top)):
        if box != "INBOX":
            imap.create(quoted(box))  # Trash and Sent exist already; that refusal is fine
            imap.subscribe(quoted(box))
        for name in sorted(os.listdir(os.path.join(top, box))):
            if not name.endswith(".eml"):
                continue
            with open(os.path.join(top, box, name), "rb") as f:
                raw, date = fill(f.read(), web, now)
            flags = "(\\Seen)" if name.endswith(".seen.eml") else "()"
            typ, data = imap.append(quoted(box), flags, imaplib.Time2Internaldate(date), raw)
            if typ != "OK":
                raise SystemExit("seed: %s/%s/%s refused: %r" % (user, box, name, data))
    imap.logout()


def main():
    maildir, port, cafile, web = sys.argv[1:5]
    password = os.environ["PENWICK_DEMO_PASSWORD"]
    ctx = ssl.create_default_context(cafile=cafile)
    now = datetime.now(timezone.utc).replace(microsecond=0)
    for user in sorted(os.listdir(maildir)):
        seed_account(maildir, user, int(port), ctx, password, web, now)


if __name__ == "__main__":
    main()
