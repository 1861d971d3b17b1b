#!/usr/bin/env python3
"""Draws the demo game's pictures from nothing: flat shapes and gradients in a small palette
(dusk blue, lamp yellow, harbour grey), written as PNG with zlib. Deterministic: the same
bytes on every run. Usage: make_pictures.py OUTPUT_FOLDER"""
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


def write_png(path, width, height, rows):
    """rows: height byte strings of width RGB pixels."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + row for row in rows)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(path + ".tmp", "wb") as f:
        f.write(png)
    os.replace(path + ".tmp", path)


def harbour(width=1280, height=720):
    """The harbour at dusk: sky, sea, the quay with crates and the lighthouse with its lamp."""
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

    # The lighthouse on its rock at the right, striped, with the lamp room on top.
    fill(960, 540, 1120, 566, QUAY_EDGE)
    for i, y in enumerate(range(200, 540, 40)):
        fill(1000, y, 1060, y + 40, TOWER_RED if i % 2 else TOWER)
    fill(990, 190, 1070, 200, QUAY_EDGE)
    fill(1005, 150, 1055, 190, LAMP_YELLOW)
    fill(1000, 140, 1060, 150, QUAY_EDGE)
    # A stack of crates on the quay (the way system will walk around it).
    for x0, y0 in ((180, 600), (240, 600), (210, 540)):
        fill(x0, y0, x0 + 58, y0 + 58, CRATE)
        fill(x0 + 4, y0 + 27, x0 + 54, y0 + 31, CRATE_DARK)
    # The crane: a post and a jib.
    fill(600, 380, 612, 566, QUAY_EDGE)
    fill(560, 372, 760, 382, QUAY_EDGE)
    return width, height, [bytes(c for p in row for c in p) for row in px]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    width, height, rows = harbour()
    write_png(os.path.join(out, "harbour.png"), width, height, rows)


if __name__ == "__main__":
    main()
