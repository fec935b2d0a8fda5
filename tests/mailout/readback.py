#!/usr/bin/python3
"""Reads a received message back with Python's email package, as a mail program would, and
prints what it found as JSON: readback.py FILE.eml"""
import base64
import email
import email.policy
import json
import sys


def text(v):
    """A header value as UTF-8: raw UTF-8 in a header reaches Python as escaped bytes."""
    return str(v).encode("utf-8", "surrogateescape").decode("utf-8", "replace")


def main():
    raw = open(sys.argv[1], "rb").read()
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    out = {
        "headers": [[k, text(v)] for k, v in msg.items()],
        "defects": [type(d).__name__ for d in msg.defects],
        "multipart": msg.is_multipart(),
        "text": None,
        "png": None,
        "png_filename": None,
        "png_disposition": None,
        "files": [],
    }
    for part in msg.walk():
        ctype = part.get_content_type()
        out["defects"] += [type(d).__name__ for d in part.defects]
        if ctype == "text/plain" and out["text"] is None:
            out["text"] = part.get_content()
        elif part.get_content_disposition() == "attachment":
            out["files"].append({
                "type": ctype,
                "filename": part.get_filename(),
                "data": base64.b64encode(part.get_content()).decode(),
            })
        elif ctype == "image/png":
            out["png"] = base64.b64encode(part.get_content()).decode()
            out["png_filename"] = part.get_filename()
            out["png_disposition"] = part.get_content_disposition()
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()
