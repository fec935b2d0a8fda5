#!/usr/bin/python3
"""The demo's SMTP server: aiosmtpd with implicit TLS on 127.0.0.1, printing each reply it gets.

PENWICK_DEMO_PASSWORD=PASSWORD smtpserver.py CERT KEY PORT USER...

Every demo address signs in with the demo password (AUTH PLAIN), taken from the environment so
that it does not show on the command line, which any local user can read; each message accepted is
printed to standard output: its envelope, headers and text, and the size of an attached picture.
"""
import asyncio
import email
import email.policy
import os
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Handler:
    async def handle_DATA(self, server, session, envelope):
        msg = email.message_from_bytes(envelope.original_content, policy=email.policy.default)
        print("=== reply received from %s to %s" % (envelope.mail_from, ", ".join(envelope.rcpt_tos)))
        for name in ("From", "To", "Subject", "Date", "Message-ID", "In-Reply-To", "References"):
            if msg[name]:
                print("%s: %s" % (name, msg[name]))
        for part in msg.walk():
            if part.get_content_type() == "text/plain":
                print()
                print(part.get_content().rstrip())
            elif part.get_content_maintype() == "image":
                print("\n[picture %s, %d bytes]" % (part.get_filename(), len(part.get_content())))
        print("===", flush=True)
        return "250 2.0.0 OK"


def main():
    # It warns of AUTH without STARTTLS; here TLS starts with the first byte.
    warnings.simplefilter("ignore")
    import logging
    logging.getLogger("mail.log").setLevel(logging.ERROR)
    cert, key, port = sys.argv[1:4]
    users = {u.encode() for u in sys.argv[4:]}
    password = os.environ["PENWICK_DEMO_PASSWORD"]

    def check(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login in users
              and auth_data.password == password.encode())
        return AuthResult(success=ok, handled=False)

    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    handler = Handler()

    def factory():
        return SMTP(handler, hostname="localhost", enable_SMTPUTF8=True, authenticator=check,
                    auth_required=True, auth_require_tls=False)

    loop = asyncio.new_event_loop()
    loop.run_until_complete(loop.create_server(factory, host="127.0.0.1", port=int(port), ssl=ctx))
    print("listening on 127.0.0.1:%s" % port, flush=True)
    loop.run_forever()


if __name__ == "__main__":
    main()
