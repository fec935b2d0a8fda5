#!/usr/bin/env python3
"""The demo's web server: HTTPS on loopback, serving the pictures that the demo newsletters load
from the web (/img/NAME.png) and the PDF documents they link to (/docs/NAME.pdf).

Usage: webserver.py CERT KEY PORTFILE
It binds a free port on 127.0.0.1, writes the port number into PORTFILE once it accepts
connections, and serves until it is terminated.
"""

import http.server
import os
import signal
import ssl
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import content  # noqa: E402


def files():
    out = {}
    for name, draw in content.PICTURES.items():
        out["/img/" + name] = ("image/png", draw())
    for name, make in content.DOCUMENTS.items():
        out["/docs/" + name] = ("application/pdf", make())
    return out


class Handler(http.server.BaseHTTPRequestHandler):
    served = {}

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        found = self.served.get(path)
        if not found:
            self.send_error(404)
            return
        kind, body = found
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, fmt, *args):
        pass  # the demo's terminal belongs to the simulator's messages


def main():
    cert, key, portfile = sys.argv[1:4]
    Handler.served = files()
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    tmp = portfile + ".tmp"
    with open(tmp, "w") as f:
        f.write("%d\n" % server.server_address[1])
    os.replace(tmp, portfile)
    server.serve_forever()


if __name__ == "__main__":
    main()
