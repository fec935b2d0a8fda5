"""Pictures and PDF documents of the demo, drawn in code so the demo carries no binary files.

Only the standard library is used: PNG is zlib-compressed rows, and a PDF is a handful of text
objects with a cross-reference table.
"""

import math
import struct
import zlib


class Canvas:
    """An RGB picture painted by spans of rows, which keeps plain Python fast enough."""

    def __init__(self, w, h, colour=(255, 255, 255)):
        self.w, self.h = w, h
        self.rows = [bytearray(bytes(colour) * w) for _ in range(h)]

    def span(self, y, x0, x1, colour):
        if 0 <= y < self.h:
            x0, x1 = max(0, int(x0)), min(self.w, int(x1))
            if x1 > x0:
                self.rows[y][3 * x0:3 * x1] = bytes(colour) * (x1 - x0)

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(self.h, y1)):
            self.span(y, x0, x1, colour)

    def gradient(self, y0, y1, top, bottom):
        for y in range(max(0, y0), min(self.h, y1)):
            t = (y - y0) / max(1, y1 - y0 - 1)
            c = tuple(round(a + (b - a) * t) for a, b in zip(top, bottom))
            self.span(y, 0, self.w, c)

    def circle(self, cx, cy, r, colour):
        for y in range(int(cy - r), int(cy + r) + 1):
            d = r * r - (y - cy) ** 2
            if d >= 0:
                half = math.sqrt(d)
                self.span(y, cx - half, cx + half + 1, colour)

    def polygon(self, points, colour):
        """Fills a polygon by the even-odd rule, one row at a time."""
        ys = [p[1] for p in points]
        for y in range(int(min(ys)), int(max(ys)) + 1):
            yc = y + 0.5
            xs = []
            for (xa, ya), (xb, yb) in zip(points, points[1:] + points[:1]):
                if (ya <= yc < yb) or (yb <= yc < ya):
                    xs.append(xa + (yc - ya) * (xb - xa) / (yb - ya))
            xs.sort()
            for a, b in zip(xs[0::2], xs[1::2]):
                self.span(y, round(a), round(b), colour)

    def ridge(self, height_at, colour):
        """Fills everything below the curve y = height_at(x)."""
        tops = [int(height_at(x)) for x in range(self.w)]
        for y in range(self.h):
            x = 0
            while x < self.w:
                if tops[x] <= y:
                    start = x
                    while x < self.w and tops[x] <= y:
                        x += 1
                    self.span(y, start, x, colour)
                else:
                    x += 1

    def png(self):
        raw = b"".join(b"\x00" + bytes(r) for r in self.rows)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", self.w, self.h, 8, 2, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def harbour():
    c = Canvas(640, 360)
    c.gradient(0, 220, (120, 170, 220), (250, 210, 160))
    c.circle(470, 170, 46, (255, 236, 180))
    c.gradient(220, 360, (60, 100, 140), (20, 40, 70))
    for i, y in enumerate(range(232, 360, 14)):
        for x in range((i * 37) % 90, 640, 90):
            c.span(y, x, x + 40, (200, 220, 235))
    c.rect(120, 200, 320, 222, (90, 60, 40))          # the pier
    for x in range(130, 320, 40):
        c.rect(x, 222, x + 8, 300, (70, 45, 30))
    c.polygon([(360, 250), (460, 250), (440, 275), (380, 275)], (150, 40, 40))  # a hull
    c.polygon([(410, 150), (410, 246), (450, 246)], (245, 245, 240))            # a sail
    c.rect(408, 146, 412, 250, (60, 60, 60))
    return c.png()


def hills():
    c = Canvas(640, 360)
    c.gradient(0, 360, (170, 205, 235), (235, 240, 245))
    c.circle(120, 90, 30, (255, 250, 220))
    c.ridge(lambda x: 170 + 40 * math.sin(x / 90) + 15 * math.sin(x / 23), (110, 140, 110))
    c.ridge(lambda x: 230 + 30 * math.sin(x / 70 + 2) + 10 * math.sin(x / 17), (70, 120, 70))
    c.ridge(lambda x: 290 + 20 * math.sin(x / 50 + 4), (40, 90, 50))
    for x in (80, 140, 520, 575):                     # a few trees in the front
        c.polygon([(x, 250), (x - 18, 310), (x + 18, 310)], (25, 60, 35))
        c.rect(x - 3, 310, x + 3, 325, (60, 40, 30))
    return c.png()


def chart():
    c = Canvas(600, 340)
    c.rect(60, 20, 62, 300, (30, 30, 30))
    c.rect(60, 298, 580, 300, (30, 30, 30))
    for y in range(60, 300, 60):
        c.rect(63, y, 580, y + 1, (215, 215, 215))
    values = [120, 150, 135, 190, 230, 210, 260]
    for i, v in enumerate(values):
        x = 90 + i * 70
        c.rect(x, 298 - v, x + 44, 298, (60 + 20 * i, 110, 170 - 12 * i))
    return c.png()


def market():
    c = Canvas(560, 360, (235, 225, 205))
    c.rect(0, 240, 560, 360, (150, 105, 70))          # the table
    c.polygon([(40, 250), (250, 250), (230, 330), (60, 330)], (190, 150, 90))  # a basket
    for cx, cy, r, col in [(90, 230, 34, (200, 40, 40)), (150, 220, 38, (230, 150, 30)),
                           (205, 232, 30, (120, 170, 50)), (330, 270, 42, (120, 60, 140)),
                           (420, 262, 36, (230, 200, 40)), (490, 280, 30, (210, 70, 60))]:
        c.circle(cx, cy, r, col)
        c.circle(cx - r / 3, cy - r / 3, r / 5, tuple(min(255, v + 60) for v in col))
    c.rect(0, 0, 560, 40, (60, 110, 90))
    for x in range(0, 560, 80):
        c.rect(x, 40, x + 40, 70, (60, 110, 90))
    return c.png()


def lantern():
    """A small masthead picture for the newsletter's head."""
    c = Canvas(600, 150, (28, 38, 58))
    c.circle(75, 75, 44, (250, 200, 90))
    c.circle(75, 75, 28, (255, 235, 170))
    c.rect(71, 10, 79, 31, (200, 200, 200))
    for i in range(6):
        c.rect(150 + i * 75, 110, 200 + i * 75, 116, (250, 200, 90))
    return c.png()


PICTURES = {"harbour.png": harbour, "hills.png": hills, "chart.png": chart,
            "market.png": market, "lantern.png": lantern}


def _pdf_text(s):
    return s.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


def pdf(title, pages):
    """A PDF of text pages in Helvetica: pages is a list of lists of lines (Latin-1 text)."""
    objs = []  # object bodies; object n is objs[n - 1]

    def add(body):
        objs.append(body)
        return len(objs)

    catalog = add(None)
    tree = add(None)
    font = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    bold = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>")
    kids = []
    for n, lines in enumerate(pages, 1):
        ops = ["0.2 0.3 0.5 rg 56 770 483 3 re f 0 g",
               "BT /F2 18 Tf 56 740 Td (%s) Tj ET" % _pdf_text(title)]
        y = 700
        for line in lines:
            ops.append("BT /F1 12 Tf 56 %d Td (%s) Tj ET" % (y, _pdf_text(line)))
            y -= 18
        ops.append("BT /F1 9 Tf 280 40 Td (%d / %d) Tj ET" % (n, len(pages)))
        stream = "\n".join(ops).encode("latin-1")
        content = add(b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream")
        kids.append(add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 595 842] "
                        b"/Resources << /Font << /F1 %d 0 R /F2 %d 0 R >> >> /Contents %d 0 R >>"
                        % (tree, font, bold, content)))
    objs[catalog - 1] = b"<< /Type /Catalog /Pages %d 0 R >>" % tree
    objs[tree - 1] = (b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % k for k in kids) +
                      b"] /Count %d >>" % len(kids))
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body in enumerate(objs, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objs) + 1, catalog, xref)
    return bytes(out)


def programme():
    """The festival programme that the newsletter links to."""
    return pdf("Lantern Street Festival - Programme", [
        ["Saturday",
         "",
         "10:00  Market opens on the quay",
         "11:30  Children's boat race (paper boats supplied)",
         "13:00  Soup kitchen in the old net loft",
         "15:00  Brass band on the bandstand",
         "19:30  Lantern walk from the library to the lighthouse"],
        ["Sunday",
         "",
         "09:00  Harbour swim (bring a towel, leave your watch)",
         "11:00  Bread and jam competition, judged by the mayor",
         "14:00  Talk: two hundred years of the pier",
         "16:00  Closing tea and the raffle"],
    ])


def minutes():
    """The minutes attached to the allotment society's mail."""
    return pdf("Allotment Society - Minutes of 4 November", [
        ["Present: eleven members, two apologies.",
         "",
         "1. The water butts on the north side will be replaced before spring.",
         "2. The shared shed gets a new lock; keys from Jonas after the 20th.",
         "3. Seed swap: second Saturday of February in the community hall.",
         "4. Plot 14 is free; the waiting list has three names.",
         "",
         "Next meeting: first Tuesday of December, 19:00."],
    ])


def concert():
    """The running order attached to the choir's mail, to forward."""
    return pdf("Harbour Choir - Christmas Concert", [
        ["Saturday, 18:00, in the church hall",
         "",
         "1. O Tannenbaum",
         "2. Es ist ein Ros entsprungen",
         "3. Jul, jul, strålande jul",
         "4. Il est né, le divin Enfant",
         "5. Coventry Carol",
         "",
         "Interval: mulled wine and cake",
         "",
         "6. Santa Lucia",
         "7. Stille Nacht (everyone joins in)"],
    ])


DOCUMENTS = {"programme.pdf": programme, "minutes.pdf": minutes, "concert.pdf": concert}
