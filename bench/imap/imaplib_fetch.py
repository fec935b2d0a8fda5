#!/usr/bin/env python3
"""The reference client for the fetch benchmark: Python's imaplib sending the same commands as
imap::Fetch (LOGIN, LIST, EXAMINE, one header FETCH, one UID FETCH per body, LOGOUT).

Usage: imaplib_fetch.py HOST PORT USER PASSWORD CAFILE N
For every line "go" on stdin it runs one full fetch and prints "<wall seconds> <cpu seconds>
<messages> <body bytes>"."""
import imaplib
import re
import ssl
import sys
import time

HEADER = ("(UID FLAGS INTERNALDATE RFC822.SIZE BODY.PEEK[HEADER.FIELDS "
          "(FROM TO CC SUBJECT DATE MESSAGE-ID REPLY-TO REFERENCES)])")
UID = re.compile(rb"\bUID (\d+)")


def fetch_once(host, port, user, password, ctx, n):
    m = imaplib.IMAP4_SSL(host, port, ssl_context=ctx)
    m.login(user, password)
    m.list('""', '"*"')
    typ, data = m.select('"INBOX"', readonly=True)
    count = int(data[0])
    msgs = bodies = 0
    if count > 0:
        first = max(count - n + 1, 1)
        typ, data = m.fetch(f"{first}:{count}", HEADER)
        uids = []
        for item in data:
            line = item[0] if isinstance(item, tuple) else item
            got = UID.search(line) if isinstance(line, bytes) else None
            if got:
                uids.append(got.group(1).decode())
        uids.reverse()
        msgs = len(uids)
        for uid in uids:
            typ, data = m.uid("FETCH", uid, "(BODY.PEEK[])")
            for item in data:
                if isinstance(item, tuple):
                    bodies += len(item[1])
    m.logout()
    return msgs, bodies


def main():
    host, port, user, password, cafile, n = sys.argv[1:7]
    ctx = ssl.create_default_context(cafile=cafile)
    for line in sys.stdin:
        if line.strip() != "go":
            break
        wall, cpu = time.perf_counter(), time.process_time()
        msgs, bodies = fetch_once(host, int(port), user, password, ctx, int(n))
        print(f"{time.perf_counter() - wall:.6f} {time.process_time() - cpu:.6f} {msgs} {bodies}",
              flush=True)


if __name__ == "__main__":
    main()
