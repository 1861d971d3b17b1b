#!/usr/bin/env python3
"""Draws the demo game's pictures from nothing: flat shapes and gradients in a small palette
(dusk blue, lamp yellow, harbour grey), written as PNG with zlib: the harbour, the crate on top of
the stack on the quay as the harbour draws it (drawn in front of Wren when she passes behind the
crates), the crane as the harbour draws it (clear around it, drawn over the sea spray) and the
loading screen. Deterministic: the same bytes on every run.
Usage: make_pictures.py OUTPUT_FOLDER"""
import os
import struct
import sys
import zlib

DUSK_TOP = (40, 50, 110)
DUSK_HORIZON = (200, 120, 110)
SEA = (30, 60, 100)
SEA_LIGHT = (60, 95, 135)
HARBOUR_GREY = (110, 110, 115)
QUAY_EDGE = (80, 80, 88)
CRATE = (120, 80, 45)
CRATE_DARK = (90, 58, 32)
TOWER = (235, 230, 220)
TOWER_RED = (170, 40, 40)
LAMP_YELLOW = (255, 210, 80)
BOLLARD = (50, 50, 58)
GLASS_DARK = (70, 80, 100)
NIGHT = (12, 16, 40)

# The crates stacked on the quay, each 58 x 58 at x0, y0: two on the quay and one on top of them.
CRATES = ((180, 600), (240, 600), (210, 540))

# The crane on the quay: its post, its jib, its foot (a block on the quay that Wren walks round)
# and the foot's edge, each x0, y0, x1, y1 on the harbour.
CRANE = ((600, 380, 612, 566, QUAY_EDGE), (560, 372, 760, 382, QUAY_EDGE), (586, 562, 626, 606, BOLLARD),
         (590, 566, 622, 570, QUAY_EDGE))


def write_png(path, width, height, rows, alpha=False):
    """rows: height byte strings of width RGB pixels (RGBA with alpha)."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + row for row in rows)
    colour_type = 6 if alpha else 2
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(path + ".tmp", "wb") as f:
        f.write(png)
    os.replace(path + ".tmp", path)


def harbour(width=1920, height=720):
    """The harbour at dusk, wider than the 1280 x 720 screen: sky, sea, the quay with crates, the
    crane and the lighthouse with its lamp room still dark in the first 1280 pixels; further right
    the quay goes on past bollards to the harbour wall. (The fishing boat and the lit lamp are
    objects of the scene.)"""
    px = [[(0, 0, 0)] * width for _ in range(height)]
    horizon, quay = 400, 560
    for y in range(height):
        if y < horizon:
            t = y / (horizon - 1)
            colour = tuple(int(a + (b - a) * t) for a, b in zip(DUSK_TOP, DUSK_HORIZON))
        elif y < quay:
            colour = SEA_LIGHT if (y - horizon) % 24 == 0 else SEA
        elif y < quay + 6:
            colour = QUAY_EDGE
        else:
            colour = HARBOUR_GREY
        px[y] = [colour] * width

    def fill(x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(height, y1)):
            row = px[y]
            for x in range(max(0, x0), min(width, x1)):
                row[x] = colour

    # The lighthouse on its rock at the right, striped, with the lamp room on top, its glass dark
    # until the lamp is lit.
    fill(960, 540, 1120, 566, QUAY_EDGE)
    for i, y in enumerate(range(200, 540, 40)):
        fill(1000, y, 1060, y + 40, TOWER_RED if i % 2 else TOWER)
    fill(990, 190, 1070, 200, QUAY_EDGE)
    fill(1005, 150, 1055, 190, GLASS_DARK)
    fill(1000, 140, 1060, 150, QUAY_EDGE)
    # A stack of crates on the quay (the way system will walk around it).
    for x0, y0 in CRATES:
        fill(x0, y0, x0 + 58, y0 + 58, CRATE)
        fill(x0 + 4, y0 + 27, x0 + 54, y0 + 31, CRATE_DARK)
    # The crane: a post and a jib, and its foot, a block on the quay that Wren walks round.
    for x0, y0, x1, y1, colour in CRANE:
        fill(x0, y0, x1, y1, colour)
    # Right of the first screen: bollards along the quay's edge and the harbour wall where the
    # quay ends.
    for x0 in (1380, 1560, 1740):
        fill(x0, 540, x0 + 24, 566, BOLLARD)
        fill(x0 - 4, 536, x0 + 28, 542, BOLLARD)
    fill(1860, 470, width, 720, QUAY_EDGE)
    fill(1860, 462, width, 470, BOLLARD)
    return width, height, [bytes(c for p in row for c in p) for row in px]


def crane():
    """The crane as the harbour draws it, clear around it: the Harbour's "Crane" object shows it at
    (560, 372) over the sea spray, so that the spray stays behind it."""
    x, y, width, height = 560, 372, 200, 234
    px = [[(0, 0, 0, 0)] * width for _ in range(height)]
    for x0, y0, x1, y1, colour in CRANE:
        for row in px[y0 - y:y1 - y]:
            row[x0 - x:x1 - x] = [colour + (255,)] * (x1 - x0)
    return width, height, [bytes(c for p in row for c in p) for row in px]


def top_crate():
    """The crate on top of the stack as the harbour draws it: the Harbour's "Top crate" object shows
    it at (210, 540) in front of Wren when she passes behind the crates."""
    px = [[CRATE] * 58 for _ in range(58)]
    for row in px[27:31]:
        row[4:54] = [CRATE_DARK] * 50
    return 58, 58, [bytes(c for p in row for c in p) for row in px]


def loading(width=800, height=450):
    """The loading screen, smaller than the screen (the player centres it): the lighthouse at
    night against a dark sky with its lamp lit, and a lamp-yellow bar along the bottom, which the
    shrinking cover (loading_cover) reveals from the left."""
    px = [[NIGHT] * width for _ in range(height)]

    def fill(x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(height, y1)):
            row = px[y]
            for x in range(max(0, x0), min(width, x1)):
                row[x] = colour

    fill(0, 300, width, 340, SEA)
    for i, y in enumerate(range(120, 300, 36)):
        fill(370, y, 430, y + 36, TOWER_RED if i % 2 else TOWER)
    fill(360, 110, 440, 120, QUAY_EDGE)
    fill(375, 70, 425, 110, LAMP_YELLOW)
    fill(370, 60, 430, 70, QUAY_EDGE)
    # The bar: a grey frame around lamp yellow, at (100, 380) to (700, 412).
    fill(100, 380, 700, 412, HARBOUR_GREY)
    fill(104, 384, 696, 408, LAMP_YELLOW)
    return width, height, [bytes(c for p in row for c in p) for row in px]


def loading_cover(width=592, height=24):
    """The cover over the loading bar's yellow: dusk blue, as wide as the bar's inside."""
    return width, height, [bytes(DUSK_TOP) * width for _ in range(height)]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    width, height, rows = harbour()
    write_png(os.path.join(out, "harbour.png"), width, height, rows)
    write_png(os.path.join(out, "crane.png"), *crane(), alpha=True)
    write_png(os.path.join(out, "top_crate.png"), *top_crate())
    for name, draw in (("loading.png", loading), ("loading_cover.png", loading_cover)):
        write_png(os.path.join(out, name), *draw())


if __name__ == "__main__":
    main()
