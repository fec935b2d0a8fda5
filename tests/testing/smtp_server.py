#!/usr/bin/python3
"""A real SMTP server for tests and the demo: aiosmtpd on 127.0.0.1.

smtp_server.py CERT KEY PORT USER PASSWORD FOLDER [MODE [TOKEN]]

- MODE "tls" (the default): TLS from the first byte (port 465 style), with the given
  certificate and key. "starttls": a plain connection that must be upgraded with STARTTLS
  before anything but EHLO (port 587 style). "plain": no TLS at all and no STARTTLS offered,
  AUTH allowed in the clear (a server a client must refuse). "inject": like "starttls", but the
  220 to STARTTLS is followed at once by a line of its own before the handshake.
- Every byte received before TLS is appended to FOLDER/../cleartext.log, every line after it to
  FOLDER/../session.log.
- AUTH PLAIN (and LOGIN) accepts only USER with PASSWORD; with TOKEN, XOAUTH2 accepts USER with
  that bearer token and refuses any other with Microsoft's JSON challenge, then 535. Mail is
  refused before sign-in.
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
from base64 import b64decode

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


def append(path, data):
    with open(path, "ab") as f:
        f.write(data)


class Server(SMTP):
    """aiosmtpd with what the tests watch: the bytes seen in the clear, XOAUTH2, injection."""

    def __init__(self, handler, mode, folder, token, **kw):
        self.mode = mode
        self.token = token
        self.logs = os.path.dirname(os.path.abspath(folder))
        super().__init__(handler, **kw)

    def connection_made(self, transport):
        # While the file "offline" lies beside the mail folder, every connection is dropped at
        # once, as a client without network would find it.
        if os.path.exists(os.path.join(self.logs, "offline")):
            transport.abort()
            return
        super().connection_made(transport)

    def connection_lost(self, error):
        if self.session is not None:  # none for a connection dropped while offline
            super().connection_lost(error)

    def data_received(self, data):
        clear = self.mode != "tls" and self._tls_protocol is None
        append(os.path.join(self.logs, "cleartext.log" if clear else "session.log"), data)
        super().data_received(data)

    async def push(self, status):
        if self.mode == "inject" and status == "220 Ready to start TLS":
            # The answer of a stranger on the path, sent before the handshake.
            status = "220 Ready to start TLS\r\n250 2.0.0 injected"
        await super().push(status)

    async def auth_XOAUTH2(self, _, args):
        if not self.token or len(args) != 2:
            await self.push("504 5.5.4 Unrecognized authentication type")
            return AuthResult(success=False, handled=True)
        try:
            parts = b64decode(args[1], validate=True).split(b"\x01")
        except Exception:
            await self.push("501 5.5.2 Can't decode base64")
            return AuthResult(success=False, handled=True)
        fields = dict(p.split(b"=", 1) for p in parts if b"=" in p)
        ok = (fields.get(b"user") == self.expected_user.encode()
              and fields.get(b"auth") == b"Bearer " + self.token.encode())
        if ok:
            return AuthResult(success=True)
        reason = json.dumps({"status": "401", "schemes": "bearer",
                             "scope": "https://outlook.office.com/SMTP.Send"})
        await self.challenge_auth(reason)
        return AuthResult(success=False, handled=False,
                          message="535 5.7.3 Authentication unsuccessful")


def main():
    # It warns of AUTH without STARTTLS; the "plain" mode offers that on purpose.
    warnings.simplefilter("ignore")
    logging_quiet()
    cert, key, port, user, password, folder = sys.argv[1:7]
    mode = sys.argv[7] if len(sys.argv) > 7 else "tls"
    token = sys.argv[8] if len(sys.argv) > 8 else ""
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    handler = Handler(folder)

    def factory():
        s = Server(handler, mode, folder, token, hostname="localhost", enable_SMTPUTF8=True,
                   authenticator=authenticator(user, password), auth_required=True,
                   auth_require_tls=mode in ("starttls", "inject"),
                   require_starttls=mode in ("starttls", "inject"),
                   tls_context=ctx if mode in ("starttls", "inject") else None)
        s.expected_user = user
        return s

    loop = asyncio.new_event_loop()
    server = loop.run_until_complete(
        loop.create_server(factory, host="127.0.0.1", port=int(port),
                           ssl=ctx if mode == "tls" else None))
    print("listening on 127.0.0.1:%s" % port, flush=True)
    try:
        loop.run_forever()
    finally:
        server.close()


if __name__ == "__main__":
    main()
