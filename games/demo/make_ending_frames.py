#!/usr/bin/env python3
"""Draws the pictures of the demo's ending cut-scene from nothing and writes them to standard
output as raw RGB24 frames (640 x 360, 25 a second, 6 s), for make_ending.sh to encode (it writes
the title over the sky of the last two seconds): the night sky over the sea, the lighthouse on the
quay at the right with its lamp lit, its beam turning (long while it points out to the left over
the sea, short as it turns towards the quay and away), and the fishing boat coming home from the
left, its lamp lit, slowing down as it reaches the quay. Deterministic, standard library only.
Usage: make_ending_frames.py > frames.rgb"""
import math
import sys

WIDTH, HEIGHT, RATE, SECONDS = 640, 360, 25, 6
HORIZON = 230
NIGHT = (12, 16, 40)
SEA = (30, 60, 100)
SEA_LIGHT = (44, 78, 120)
STAR = (200, 205, 230)
QUAY = (110, 110, 115)
QUAY_EDGE = (80, 80, 88)
TOWER = (235, 230, 220)
TOWER_RED = (170, 40, 40)
LAMP_YELLOW = (255, 210, 80)
HULL = (170, 50, 40)
CREAM = (230, 220, 190)
CABIN = (200, 190, 170)
ROOF = (90, 110, 140)
MAST = (60, 50, 40)
BEAM_STRENGTH = 0.45      # how far the beam lightens what it falls on towards lamp yellow
LAMP = (562, 92)          # the middle of the lamp room's window
QUAY_X = 470              # where the quay starts
BOAT_LENGTH = 64


def background():
    """Everything that stands still: the sky with a few stars, the sea, the quay, the lighthouse."""
    rows = []
    for y in range(HEIGHT):
        if y < HORIZON:
            colour = NIGHT
        else:
            colour = SEA_LIGHT if (y - HORIZON) % 16 == 8 else SEA
        rows.append(bytearray(bytes(colour) * WIDTH))

    def fill(x0, y0, x1, y1, colour):
        fill_rows(rows, x0, y0, x1, y1, colour)
    for i in range(9):
        sx, sy = 30 + (i * 71) % 470, 14 + (i * 43) % 150
        fill(sx, sy, sx + 2, sy + 2, STAR)
    # The quay at the right, the lighthouse on it: the striped tower, the gallery, the lamp room
    # with its lamp lit and the roof.
    fill(QUAY_X, 244, WIDTH, HEIGHT, QUAY)
    fill(QUAY_X, 244, WIDTH, 250, QUAY_EDGE)
    for i, y in enumerate(range(120, 244, 31)):
        fill(546, y, 578, min(y + 31, 244), TOWER_RED if i % 2 else TOWER)
    fill(538, 112, 586, 120, QUAY_EDGE)
    fill(548, 80, 576, 112, LAMP_YELLOW)
    fill(544, 72, 580, 80, QUAY_EDGE)
    fill(556, 64, 568, 72, QUAY_EDGE)
    return rows


def fill_rows(rows, x0, y0, x1, y1, colour):
    x0, x1 = max(0, x0), min(WIDTH, x1)
    if x1 <= x0:
        return
    for y in range(max(0, y0), min(HEIGHT, y1)):
        rows[y][x0 * 3:x1 * 3] = bytes(colour) * (x1 - x0)


# Per channel, each value lightened towards lamp yellow by BEAM_STRENGTH.
BEAM_TABLES = [bytes(round(v + (LAMP_YELLOW[c] - v) * BEAM_STRENGTH) for v in range(256)) for c in range(3)]


def beam(rows, t):
    """The beam turns once in 4 s: its visible reach is its length seen from the side, to the left
    while it points that way, to the right while it points away; it widens with the distance."""
    cx, cy = LAMP
    turn = math.cos(2 * math.pi * t / 4.0)
    reach = int(abs(turn) * 520)
    if reach < 8:
        return
    side = -1 if turn > 0 else 1
    for y in range(cy - 4 - reach // 8, cy + 5 + reach // 8):
        # The part of this row that the wedge covers: from where it is this wide out to its end.
        dy = abs(y - cy)
        start = 14 + max(0, (dy - 4) * 8)
        if start >= reach:
            continue
        if side < 0:
            x0, x1 = cx - reach, cx - start
        else:
            x0, x1 = cx + start, cx + reach
        x0, x1 = max(0, x0), min(WIDTH, x1)
        if x1 <= x0 or not 0 <= y < HEIGHT:
            continue
        row = rows[y]
        for c in range(3):
            row[x0 * 3 + c:x1 * 3:3] = row[x0 * 3 + c:x1 * 3:3].translate(BEAM_TABLES[c])


def boat(rows, t):
    """The fishing boat from beyond the left edge to the quay in 4.4 s, slowing down as it comes
    in, bobbing on the swell; then it lies at the quay."""
    arrive, start = 4.4, -70
    s = min(t / arrive, 1.0)
    x = int(start + (QUAY_X - BOAT_LENGTH - start) * (1 - (1 - s) ** 2))
    y = 262 + (1 if int(t * 2.5) % 2 else 0)     # the waterline
    fill_rows(rows, x + 30, y - 40, x + 32, y - 12, MAST)
    fill_rows(rows, x + 29, y - 44, x + 33, y - 40, LAMP_YELLOW)
    fill_rows(rows, x + 34, y - 24, x + 52, y - 12, CABIN)
    fill_rows(rows, x + 32, y - 27, x + 54, y - 24, ROOF)
    for i in range(12):
        # The hull under a cream band, narrower towards the keel, sharper at the bow (right).
        fill_rows(rows, x + i // 2, y - 12 + i, x + 60 - i, y - 11 + i, HULL if i >= 3 else CREAM)
    fill_rows(rows, x + 56, y - 16, x + BOAT_LENGTH, y - 12, HULL)  # the raised bow


def main():
    base = background()
    out = sys.stdout.buffer
    for n in range(RATE * SECONDS):
        t = n / RATE
        rows = [bytearray(r) for r in base]
        beam(rows, t)
        boat(rows, t)
        out.write(b"".join(rows))
    out.flush()


if __name__ == "__main__":
    main()
