#!/usr/bin/env python3
"""A small OAuth 2.0 token service over HTTPS on loopback, for the Microsoft sign-in's tests:
token_service.py CERT KEY ADDRESS PORT.

It speaks the device authorization grant (RFC 8628) and the refresh-token grant as the Microsoft
identity platform does, under any base path: POST <base>/devicecode and POST <base>/token, with
application/x-www-form-urlencoded bodies. The client ID picks how a sign-in goes, so that tests
running at once share one server:

  approve      pending until the code is approved with /approve (end-to-end tests)
  pending2     pending twice, then granted
  slow         slow_down twice, then granted
  expired      expired_token
  denied       authorization_declined
  other        invalid_client, its description on three lines
  error500     HTTP 500 with an HTML page
  garbage      HTTP 200 with a body that is not JSON
  notoken      HTTP 200 with a JSON object without a token
  stall        the token request is never answered
  nocode       the device-code answer has no codes
  nouri        the device-code answer names no page and gives interval 0
  keeprt       renewals answer without a new refresh token
  readonly     granted at the first poll, but only the reading permission (as sign-ins made
               before replies could be sent were)
  anything else: granted at the first poll

Other paths:
  POST /approve     user_code=CODE approves that code (as the user would on the page)
  POST /introspect  token=T answers {"active": true, "username": USER} for a live access token
                    (RFC 7662; Dovecot's oauth2 passdb asks it); {"active": false} otherwise
  POST /revoke      refresh_token=T makes the refresh token refused (invalid_grant)
  GET  /stats       counts of requests per grant, as JSON
  GET  /codes       the user codes not approved yet, separated by spaces
"""
import http.server
import json
import secrets
import ssl
import sys
import threading
import time
import urllib.parse

SCOPE = ("https://outlook.office.com/IMAP.AccessAsUser.All https://outlook.office.com/SMTP.Send"
         " offline_access")
READ_SCOPE = "https://outlook.office.com/IMAP.AccessAsUser.All offline_access"
DEVICE_GRANT = "urn:ietf:params:oauth:grant-type:device_code"

lock = threading.Lock()
codes = {}      # device_code -> {"client", "user_code", "polls", "approved"}
by_user = {}    # user_code -> device_code
refresh = {}    # refresh token -> (client id, user name, scope granted); absent or revoked: refused
access = {}     # access token -> user name (from the approval) or ""
stats = {"devicecode": 0, "device_poll": 0, "refresh": 0}


def new_tokens(client, user="", scope=SCOPE):
    at = "at-" + secrets.token_urlsafe(24)
    rt = "rt-" + secrets.token_urlsafe(24)
    access[at] = user
    refresh[rt] = (client, user, scope)
    return at, rt


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body, ctype="application/json"):
        data = body.encode() if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def json(self, status, obj):
        self.send(status, json.dumps(obj))

    def oauth_error(self, code, desc="", status=400):
        self.json(status, {"error": code, "error_description": desc or code.replace("_", " ")})

    def form(self):
        n = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(n).decode() if n else ""
        if self.headers.get("Content-Type", "") != "application/x-www-form-urlencoded":
            return None
        return dict(urllib.parse.parse_qsl(body, keep_blank_values=True))

    def do_GET(self):
        if self.path == "/stats":
            with lock:
                self.json(200, stats)
        elif self.path == "/codes":
            with lock:
                waiting = [c["user_code"] for c in codes.values() if c["approved"] is None]
            self.send(200, " ".join(waiting), "text/plain")
        else:
            self.send(404, "not found", "text/plain")

    def do_POST(self):
        path = urllib.parse.urlsplit(self.path).path
        f = self.form()
        if f is None:
            return self.oauth_error("invalid_request", "form bodies only")
        if path.endswith("/devicecode"):
            return self.devicecode(f)
        if path.endswith("/token"):
            return self.token(f)
        if path == "/approve":
            with lock:
                dc = by_user.get(f.get("user_code", ""))
                if dc:
                    codes[dc]["approved"] = f.get("user", "")
            return self.json(200 if dc else 404, {"approved": bool(dc)})
        if path == "/introspect":
            with lock:
                user = access.get(f.get("token", ""))
            if user is None:
                return self.json(200, {"active": False})
            return self.json(200, {"active": True, "username": user})
        if path == "/revoke":
            with lock:
                refresh.pop(f.get("refresh_token", ""), None)
            return self.json(200, {})
        self.send(404, "not found", "text/plain")

    def devicecode(self, f):
        client = f.get("client_id", "")
        if not client:
            return self.oauth_error("invalid_request", "client_id is missing")
        if f.get("scope") != SCOPE:
            return self.oauth_error("invalid_scope", "scope is " + repr(f.get("scope")))
        with lock:
            stats["devicecode"] += 1
        if client == "nocode":
            return self.json(200, {"expires_in": 900})
        dc = secrets.token_urlsafe(32)
        uc = secrets.token_hex(4).upper()
        with lock:
            codes[dc] = {"client": client, "user_code": uc, "polls": 0, "approved": None}
            by_user[uc] = dc
        answer = {"device_code": dc, "user_code": uc, "expires_in": 900, "interval": 2,
                  "verification_uri": "https://127.0.0.1/devicelogin",
                  "message": "To sign in, use a web browser."}
        if client == "nouri":
            del answer["verification_uri"]
            answer["interval"] = 0
        self.json(200, answer)

    def token(self, f):
        client = f.get("client_id", "")
        grant = f.get("grant_type")
        if grant == DEVICE_GRANT:
            return self.poll(client, f)
        if grant == "refresh_token":
            return self.renew(client, f)
        self.oauth_error("unsupported_grant_type")

    def poll(self, client, f):
        with lock:
            stats["device_poll"] += 1
            c = codes.get(f.get("device_code", ""))
            if c is None or c["client"] != client:
                return self.oauth_error("invalid_grant", "unknown device code")
            c["polls"] += 1
            polls = c["polls"]
            approved = c["approved"]
        if client == "stall":
            time.sleep(60)
            return
        if client == "error500":
            return self.send(500, "<html><body>Internal error</body></html>", "text/html")
        if client == "garbage":
            return self.send(200, "this is not JSON", "text/plain")
        if client == "notoken":
            return self.json(200, {"token_type": "Bearer"})
        if client == "expired":
            return self.oauth_error("expired_token")
        if client == "denied":
            return self.oauth_error("authorization_declined")
        if client == "other":
            return self.oauth_error("invalid_client",
                                    "AADSTS7000218: the client is not allowed.\r\n"
                                    "Trace ID: 0000\r\nCorrelation ID: 1111")
        if client == "approve" and approved is None:
            return self.oauth_error("authorization_pending")
        if client == "pending2" and polls <= 2:
            return self.oauth_error("authorization_pending")
        if client == "slow" and polls <= 2:
            return self.oauth_error("slow_down")
        scope = READ_SCOPE if client == "readonly" else SCOPE
        with lock:
            at, rt = new_tokens(client, approved or "", scope)
        self.json(200, {"token_type": "Bearer", "scope": scope, "expires_in": 3600,
                        "access_token": at, "refresh_token": rt})

    def renew(self, client, f):
        with lock:
            stats["refresh"] += 1
            owner = refresh.get(f.get("refresh_token", ""))
        scope = f.get("scope")
        if scope not in (SCOPE, READ_SCOPE):
            return self.oauth_error("invalid_scope", "scope is " + repr(scope))
        if owner is None or owner[0] != client:
            return self.oauth_error("invalid_grant", "AADSTS70000: the refresh token was revoked.")
        if not set(scope.split()) <= set(owner[2].split()):
            # As the real service: a permission the user never consented to needs a new sign-in.
            return self.oauth_error("invalid_grant", "AADSTS65001: the user has not consented.")
        with lock:
            at, rt = new_tokens(client, owner[1], scope)
        answer = {"token_type": "Bearer", "scope": scope, "expires_in": 3600, "access_token": at,
                  "refresh_token": rt}
        if client == "keeprt":
            del answer["refresh_token"]
            del refresh[rt]
        self.json(200, answer)


def main():
    cert, key, address, port = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    srv = http.server.ThreadingHTTPServer((address, port), Handler)
    srv.daemon_threads = True
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    srv.socket = ctx.wrap_socket(srv.socket, server_side=True)
    srv.serve_forever()


if __name__ == "__main__":
    main()
