#!/usr/bin/python3
"""A real SMTP server for tests and the demo: aiosmtpd with implicit TLS on 127.0.0.1.

smtp_server.py CERT KEY PORT USER PASSWORD FOLDER

- TLS from the first byte (port 465 style), with the given certificate and key.
- AUTH PLAIN (and LOGIN) accepts only USER with PASSWORD; mail is refused before sign-in.
- A recipient whose local part is "refused" (refused@any.domain) gets 550.
- Each message accepted is written to FOLDER as NNNN.json (the envelope: "from", "to",
  "options") and then NNNN.eml (the bytes received, dots unstuffed); the .eml appears last and
  whole, so a reader that sees it may read both. One line per message goes to standard output.
"""
import asyncio
import json
import os
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Handler:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.split("@", 1)[0].lower() == "refused":
            return "550 5.1.1 <%s>: recipient address rejected" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, "%04d" % self.count)
        meta = {"from": envelope.mail_from, "to": envelope.rcpt_tos,
                "options": envelope.mail_options}
        write_whole(base + ".json", json.dumps(meta).encode())
        write_whole(base + ".eml", envelope.original_content)
        print("received %04d from %s to %s (%d bytes)" % (
            self.count, envelope.mail_from, ", ".join(envelope.rcpt_tos),
            len(envelope.original_content)), flush=True)
        return "250 2.0.0 OK queued as %04d" % self.count


def logging_quiet():
    import logging
    logging.getLogger("mail.log").setLevel(logging.ERROR)


def write_whole(path, data):
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)


def authenticator(user, password):
    def check(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login == user.encode()
              and auth_data.password == password.encode())
        # handled=False: aiosmtpd itself answers a failure with 535.
        return AuthResult(success=ok, handled=False)
    return check


def main():
    # It warns of AUTH without STARTTLS; here TLS starts with the first byte.
    warnings.simplefilter("ignore")
    logging_quiet()
    cert, key, port, user, password, folder = sys.argv[1:7]
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    handler = Handler(folder)

    def factory():
        # The whole connection is TLS already, so sign-in needs no STARTTLS first.
        return SMTP(handler, hostname="localhost", enable_SMTPUTF8=True,
                    authenticator=authenticator(user, password), auth_required=True,
                    auth_require_tls=False)

    loop = asyncio.new_event_loop()
    server = loop.run_until_complete(
        loop.create_server(factory, host="127.0.0.1", port=int(port), ssl=ctx))
    print("listening on 127.0.0.1:%s" % port, flush=True)
    try:
        loop.run_forever()
    finally:
        server.close()


if __name__ == "__main__":
    main()
