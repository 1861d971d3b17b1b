#!/usr/bin/env python3
"""Draws the frames of Wren, the demo's character: standing and walking, each seen from the right
(direction 0), from behind (90), from the left (180) and from the front (270). Flat shapes in the
demo's palette, 48 x 96 pixels, feet at the bottom centre. Writes stand_<direction>.png and
walk_<direction>_<1..4>.png as RGBA PNG files into the folder given. Deterministic: the same
pictures on every run, written with zlib only."""
import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 48, 96
CLEAR = (0, 0, 0, 0)
SKIN = (236, 196, 160, 255)
HAIR = (92, 58, 40, 255)
COAT = (40, 64, 120, 255)     # dusk blue
SCARF = (246, 200, 72, 255)   # lamp yellow
TROUSERS = (70, 74, 84, 255)  # harbour grey
BOOTS = (36, 30, 28, 255)
DIRECTIONS = (0, 90, 180, 270)
# Leg swing of the four walk frames (pixels forward of the hip; the other leg swings back).
STRIDE = (6, 0, -6, 0)


def rect(pixels, x0, y0, x1, y1, colour):
    for y in range(max(y0, 0), min(y1, HEIGHT)):
        for x in range(max(x0, 0), min(x1, WIDTH)):
            pixels[y][x] = colour


def ellipse(pixels, cx, cy, rx, ry, colour):
    for y in range(cy - ry, cy + ry + 1):
        for x in range(cx - rx, cx + rx + 1):
            if 0 <= x < WIDTH and 0 <= y < HEIGHT and ((x - cx) * ry) ** 2 + ((y - cy) * rx) ** 2 <= (rx * ry) ** 2:
                pixels[y][x] = colour


def draw(direction, swing):
    pixels = [[CLEAR] * WIDTH for _ in range(HEIGHT)]
    side = direction in (0, 180)
    facing = 1 if direction == 0 else -1
    cx = WIDTH // 2
    # Legs: seen from the side they swing forward and back; from the front or behind they step
    # up and down.
    for leg, sign in ((cx - 6, 1), (cx + 1, -1)):
        if side:
            shift = sign * swing * facing
            rect(pixels, cx - 3 + shift, 62, cx + 3 + shift, 90, TROUSERS)
            rect(pixels, cx - 4 + shift + 2 * facing, 88, cx + 4 + shift + 2 * facing, 94, BOOTS)
        else:
            lift = max(0, sign * swing) // 2
            rect(pixels, leg, 62, leg + 5, 90 - lift, TROUSERS)
            rect(pixels, leg - 1, 88 - lift, leg + 6, 94 - lift, BOOTS)
    # Coat, arms and scarf.
    rect(pixels, cx - 10, 34, cx + 10, 66, COAT)
    if side:
        arm = -swing * facing
        rect(pixels, cx - 3 + arm, 36, cx + 3 + arm, 60, COAT)
        rect(pixels, cx - 2 + arm, 60, cx + 3 + arm, 64, SKIN)
    else:
        rect(pixels, cx - 14, 36, cx - 10, 60 - max(0, swing) // 2, COAT)
        rect(pixels, cx + 10, 36, cx + 14, 60 - max(0, -swing) // 2, COAT)
    rect(pixels, cx - 10, 30, cx + 10, 36, SCARF)
    # Head: the face shows from the front and in profile, the hair from behind.
    ellipse(pixels, cx, 20, 9, 11, HAIR if direction == 90 else SKIN)
    if direction == 270:
        rect(pixels, cx - 9, 9, cx + 10, 14, HAIR)
        rect(pixels, cx - 4, 19, cx - 2, 21, BOOTS)
        rect(pixels, cx + 3, 19, cx + 5, 21, BOOTS)
    elif side:
        back = cx - 9 * facing
        rect(pixels, min(back, cx), 9, max(back, cx) + 1, 16, HAIR)
        eye = cx + 4 * facing
        rect(pixels, eye, 19, eye + 2, 21, BOOTS)
    return pixels


def png(pixels):
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def write(folder, name, pixels):
    with open(os.path.join(folder, name), "wb") as out:
        out.write(png(pixels))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_wren_frames.py OUTPUT_FOLDER")
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for direction in DIRECTIONS:
        write(folder, "stand_%d.png" % direction, draw(direction, 0))
        for number, swing in enumerate(STRIDE, start=1):
            write(folder, "walk_%d_%d.png" % (direction, number), draw(direction, swing))


if __name__ == "__main__":
    main()
