#!/usr/bin/env python3
"""Draws the demo's interface pictures from flat shapes in the demo's palette (dusk blue, lamp
yellow, harbour grey) as RGBA PNG files in the folder given: the verb bar and the inventory (each
640 x 70, side by side at the bottom of the 1280 x 720 window), the verb icons (look, use, talk)
in an inactive (grey) and an active (lamp yellow) form, the inventory's scroll arrows, the
cursors of the verbs, and the rope (lying on the crates and as an inventory item).
Deterministic: the same pictures on every run, written with zlib only.
Usage: make_interface_pictures.py OUTPUT_FOLDER"""
import os
import struct
import sys
import zlib

CLEAR = (0, 0, 0, 0)
BAR = (28, 34, 80, 255)          # dusk blue, darkened
BAR_EDGE = (255, 210, 80, 255)   # lamp yellow
SLOT = (44, 54, 110, 255)        # dusk blue
SLOT_EDGE = (110, 110, 115, 255)  # harbour grey
GREY = (150, 150, 158, 255)
YELLOW = (255, 210, 80, 255)
DARK = (20, 24, 56, 255)
ROPE = (196, 152, 84, 255)
ROPE_DARK = (130, 96, 48, 255)

# Inventory geometry, shared with demo.ked: six item slots and the two scroll arrows.
SLOT_W, SLOT_H = 70, 54
SLOT_XS = [20 + i * 86 for i in range(6)]
SLOT_Y = 8


class Picture:
    def __init__(self, width, height, colour=CLEAR):
        self.width, self.height = width, height
        self.px = [[colour] * width for _ in range(height)]

    def fill(self, x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(self.height, y1)):
            row = self.px[y]
            for x in range(max(0, x0), min(self.width, x1)):
                row[x] = colour

    def ellipse(self, cx, cy, rx, ry, colour, inner=0.0):
        """A filled ellipse, or a ring when inner (0..1) is the hole's relative size."""
        for y in range(max(0, cy - ry), min(self.height, cy + ry + 1)):
            for x in range(max(0, cx - rx), min(self.width, cx + rx + 1)):
                d = ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2
                if inner * inner <= d <= 1.0:
                    self.px[y][x] = colour

    def triangle(self, a, b, c, colour):
        xs, ys = (a[0], b[0], c[0]), (a[1], b[1], c[1])

        def side(p, q, x, y):
            return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])
        for y in range(max(0, min(ys)), min(self.height, max(ys) + 1)):
            for x in range(max(0, min(xs)), min(self.width, max(xs) + 1)):
                s1, s2, s3 = side(a, b, x, y), side(b, c, x, y), side(c, a, x, y)
                if (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0):
                    self.px[y][x] = colour

    def write(self, path):
        raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in self.px)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
               chunk(b"IEND", b""))
        with open(path + ".tmp", "wb") as f:
            f.write(png)
        os.replace(path + ".tmp", path)


def bar():
    p = Picture(640, 70, BAR)
    p.fill(0, 0, 640, 3, BAR_EDGE)
    return p


def inventory():
    p = bar()
    for x in SLOT_XS:
        p.fill(x, SLOT_Y, x + SLOT_W, SLOT_Y + SLOT_H, SLOT_EDGE)
        p.fill(x + 2, SLOT_Y + 2, x + SLOT_W - 2, SLOT_Y + SLOT_H - 2, SLOT)
    return p


# The verb icons, 120 x 56, drawn in one colour on the bar's blue.
def look_icon(colour):
    p = Picture(120, 56, BAR)
    p.ellipse(60, 28, 40, 18, colour, inner=0.82)
    p.ellipse(60, 28, 12, 12, colour)
    p.ellipse(60, 28, 4, 4, BAR)
    return p


def use_icon(colour):
    p = Picture(120, 56, BAR)
    # A hand reaching: the palm, four fingers and the thumb.
    p.fill(46, 24, 76, 48, colour)
    for i in range(4):
        p.fill(46 + i * 8, 8 + (2 if i in (0, 3) else 0), 52 + i * 8, 26, colour)
    p.triangle((76, 36), (90, 20), (94, 26), colour)
    p.fill(76, 30, 84, 40, colour)
    return p


def talk_icon(colour):
    p = Picture(120, 56, BAR)
    # A speech bubble with its tail and three dots.
    p.ellipse(60, 24, 36, 18, colour)
    p.triangle((40, 34), (52, 38), (34, 52), colour)
    for x in (46, 60, 74):
        p.ellipse(x, 24, 4, 4, BAR)
    return p


def arrow(up, colour):
    p = Picture(30, 26, BAR)
    if up:
        p.triangle((15, 3), (3, 22), (27, 22), colour)
    else:
        p.triangle((15, 22), (3, 3), (27, 3), colour)
    return p


# The cursors, 32 x 32 with the hot spot in the middle; the active form (over something that can
# be used) in lamp yellow, the inactive one in grey. The walk cursor is a cross.
def cursor(kind, colour):
    p = Picture(32, 32)
    if kind == "walk":
        p.fill(14, 2, 18, 30, DARK)
        p.fill(2, 14, 30, 18, DARK)
        p.fill(15, 3, 17, 29, colour)
        p.fill(3, 15, 29, 17, colour)
    elif kind == "look":
        p.ellipse(16, 16, 15, 9, DARK)
        p.ellipse(16, 16, 13, 7, colour, inner=0.7)
        p.ellipse(16, 16, 4, 4, colour)
    elif kind == "use":
        p.fill(8, 12, 24, 30, DARK)
        p.fill(10, 14, 22, 28, colour)
        for i in range(3):
            p.fill(9 + i * 5, 2, 13 + i * 5, 15, colour)
    else:
        p.ellipse(16, 13, 15, 11, DARK)
        p.ellipse(16, 13, 13, 9, colour)
        p.triangle((8, 18), (14, 20), (5, 30), colour)
    return p


def rope(width, height):
    """A coiled rope: rings of rope seen from the side, darker inside."""
    p = Picture(width, height)
    cx, cy = width // 2, height // 2
    rx, ry = width // 2 - 1, height // 2 - 1
    p.ellipse(cx, cy, rx, ry, ROPE_DARK)
    for shrink in (0, 5, 10):
        if rx - shrink > 2 and ry - shrink // 2 > 2:
            p.ellipse(cx, cy, rx - shrink, ry - shrink // 2, ROPE, inner=0.72)
    return p


def write_pictures(usage, pictures):
    """Writes the pictures ({file name: Picture}) into the folder named on the command line, made if
    missing; without exactly that one argument, exits with the usage text."""
    if len(sys.argv) != 2:
        sys.exit(usage)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, picture in sorted(pictures.items()):
        picture.write(os.path.join(out, name))


def main():
    pictures = {
        "verbbar.png": bar(),
        "inventory.png": inventory(),
        "arrow_up.png": arrow(True, YELLOW),
        "arrow_up_off.png": arrow(True, GREY),
        "arrow_down.png": arrow(False, YELLOW),
        "arrow_down_off.png": arrow(False, GREY),
        "rope.png": rope(34, 20),
        "rope_item.png": rope(56, 36),
    }
    for name, draw in (("look", look_icon), ("use", use_icon), ("talk", talk_icon)):
        pictures[name + ".png"] = draw(YELLOW)
        pictures[name + "_off.png"] = draw(GREY)
    for kind in ("walk", "look", "use", "talk"):
        pictures["cursor_" + kind + ".png"] = cursor(kind, YELLOW)
        pictures["cursor_" + kind + "_off.png"] = cursor(kind, GREY)
    write_pictures(__doc__, pictures)


if __name__ == "__main__":
    main()
