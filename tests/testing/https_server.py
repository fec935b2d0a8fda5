#!/usr/bin/env python3
"""A small HTTPS server on 127.0.0.1 for the HTTP client's tests:
https_server.py CERT KEY PORT [FOLDER].

Paths:
  /hello                  200 "hello"
  /echo                   200; the body is the method, the request's headers (lower-case
                          names) one a line, an empty line, then the request's body
  /status/N               status N
  /redirect?to=U&code=N   status N (302 by default) to U
  /loop                   302 to /loop, for ever
  /big?n=N                N bytes of "x"
  /gzip                   a gzip-packed body
  /stall                  promises 100 bytes, sends 10, then waits
  /endless/ext            a chunked body whose first chunk-size line never ends (an extension)
  /endless/trailer        a chunked body whose trailer never ends
  /pdf                    a PDF with a Content-Disposition file name
  /files/NAME             the file NAME of FOLDER (no sub-folders)
"""
import gzip
import http.server
import os
import ssl
import sys
import time
import urllib.parse

FOLDER = ""


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body=b"", headers=()):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def handle_any(self):
        url = urllib.parse.urlsplit(self.path)
        q = dict(urllib.parse.parse_qsl(url.query))
        n = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(n) if n else b""
        if url.path == "/hello":
            self.send(200, b"hello", [("Content-Type", "text/plain; charset=utf-8")])
        elif url.path == "/echo":
            lines = [self.command] + [f"{k.lower()}: {v}" for k, v in self.headers.items()]
            self.send(200, ("\n".join(lines) + "\n\n").encode() + body)
        elif url.path.startswith("/status/"):
            self.send(int(url.path[8:]), b"status page")
        elif url.path == "/redirect":
            self.send(int(q.get("code", "302")), b"", [("Location", q["to"])])
        elif url.path == "/loop":
            self.send(302, b"", [("Location", "/loop")])
        elif url.path == "/big":
            self.send(200, b"x" * int(q["n"]))
        elif url.path == "/gzip":
            self.send(200, gzip.compress(b"packed " * 1000), [("Content-Encoding", "gzip")])
        elif url.path == "/stall":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            time.sleep(30)
        elif url.path in ("/endless/ext", "/endless/trailer"):
            self.endless(url.path == "/endless/ext")
        elif url.path == "/pdf":
            self.send(200, b"%PDF-1.4\n%%EOF\n",
                      [("Content-Type", "application/pdf"),
                       ("Content-Disposition", 'attachment; filename="report 1.pdf"')])
        elif url.path.startswith("/files/") and FOLDER and "/" not in url.path[7:]:
            try:
                with open(os.path.join(FOLDER, url.path[7:]), "rb") as f:
                    self.send(200, f.read())
            except OSError:
                self.send(404, b"not found")
        else:
            self.send(404, b"not found")

    def endless(self, in_size_line):
        self.send_response(200)
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        self.wfile.write(b"5;ext=" if in_size_line else b"5\r\nhello\r\n0\r\nX-More: ")
        # Until the client gives up, or 64 MiB, so that a client that never does is still seen.
        try:
            for _ in range(1024):
                self.wfile.write(b"a" * 65536)
        except OSError:
            pass
        self.close_connection = True

    do_GET = do_POST = do_HEAD = handle_any


def main():
    global FOLDER
    cert, key, port = sys.argv[1], sys.argv[2], int(sys.argv[3])
    FOLDER = sys.argv[4] if len(sys.argv) > 4 else ""
    srv = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    srv.daemon_threads = True
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    srv.socket = ctx.wrap_socket(srv.socket, server_side=True)
    srv.serve_forever()


if __name__ == "__main__":
    main()
