#!/usr/bin/python3
"""The demo's SMTP server: aiosmtpd on 127.0.0.1, printing each reply it gets.

PENWICK_DEMO_PASSWORD=PASSWORD smtpserver.py tls|starttls CERT KEY PORT OFFLINE USER...

It speaks TLS from the first byte (tls, as on port 465) or plain until STARTTLS (starttls, as on
587; nothing else is accepted before it). Every demo address signs in with the demo password
(AUTH PLAIN), taken from the environment so that it does not show on the command line, which any
local user can read; each message accepted is printed to standard output: its envelope, headers
and text, the size of an attached picture, and the size and SHA-256 of an attached file. While
the file OFFLINE exists, the server drops every connection at once, as a tablet without network
would find it.
"""
import asyncio
import email
import email.policy
import hashlib
import os
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Handler:
    async def handle_DATA(self, server, session, envelope):
        msg = email.message_from_bytes(envelope.original_content, policy=email.policy.default)
        print("=== reply received from %s to %s" % (envelope.mail_from, ", ".join(envelope.rcpt_tos)))
        for name in ("From", "To", "Cc", "Subject", "Date", "Message-ID", "In-Reply-To", "References"):
            if msg[name]:
                print("%s: %s" % (name, msg[name]))
        for part in msg.walk():
            if part.get_content_type() == "text/plain":
                print()
                print(part.get_content().rstrip())
            elif part.get_content_maintype() == "image":
                print("\n[picture %s, %d bytes]" % (part.get_filename(), len(part.get_content())))
            elif part.get_content_disposition() == "attachment":
                data = part.get_content()
                # The digest shows that the file arrived as it was stored, byte for byte.
                print("\n[file %s, %d bytes, sha256 %s]" % (part.get_filename(), len(data),
                                                           hashlib.sha256(data).hexdigest()))
        print("===", flush=True)
        return "250 2.0.0 OK"


def main():
    # It warns of AUTH without STARTTLS; here TLS starts with the first byte.
    warnings.simplefilter("ignore")
    import logging
    logging.getLogger("mail.log").setLevel(logging.ERROR)
    mode, cert, key, port, offline = sys.argv[1:6]
    users = {u.encode() for u in sys.argv[6:]}
    password = os.environ["PENWICK_DEMO_PASSWORD"]

    def check(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login in users
              and auth_data.password == password.encode())
        return AuthResult(success=ok, handled=False)

    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    handler = Handler()

    class Server(SMTP):
        def connection_made(self, transport):
            if os.path.exists(offline):
                transport.abort()
                return
            super().connection_made(transport)

        def connection_lost(self, error):
            if self.session is not None:  # none for a connection dropped while offline
                super().connection_lost(error)

    def factory():
        if mode == "starttls":
            return Server(handler, hostname="localhost", enable_SMTPUTF8=True, authenticator=check,
                          auth_required=True, require_starttls=True, tls_context=ctx)
        return Server(handler, hostname="localhost", enable_SMTPUTF8=True, authenticator=check,
                      auth_required=True, auth_require_tls=False)

    loop = asyncio.new_event_loop()
    tls = ctx if mode == "tls" else None
    loop.run_until_complete(loop.create_server(factory, host="127.0.0.1", port=int(port), ssl=tls))
    print("listening on 127.0.0.1:%s (%s)" % (port, mode), flush=True)
    loop.run_forever()


if __name__ == "__main__":
    main()
