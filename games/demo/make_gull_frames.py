#!/usr/bin/env python3
"""Draws the demo's gull frames: a small flock flapping over the harbour, four frames (wings up,
level, down, level) as RGBA PNG files gull_1.png ... gull_4.png in the folder given. Deterministic:
the same pictures on every run, written with zlib only."""
import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 160, 64
GULL = (232, 234, 238, 255)   # harbour grey, lit by the dusk
SHADE = (150, 156, 170, 255)  # wing tips
# Wing-tip height above the body for each frame (pixels; negative: below).
TIPS = [10, 3, -5, 3]
# The flock: body centres and half wing spans.
FLOCK = [(30, 34, 18), (82, 20, 14), (128, 40, 12)]


def plot(pixels, x, y, colour):
    if 0 <= x < WIDTH and 0 <= y < HEIGHT:
        pixels[y][x] = colour


def line(pixels, x0, y0, x1, y1, colour):
    steps = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(steps + 1):
        x = x0 + (x1 - x0) * i // steps
        y = y0 + (y1 - y0) * i // steps
        plot(pixels, x, y, colour)
        plot(pixels, x, y + 1, colour)  # two pixels thick


def draw_frame(tip):
    pixels = [[(0, 0, 0, 0)] * WIDTH for _ in range(HEIGHT)]
    for cx, cy, span in FLOCK:
        rise = tip * span // 18
        for side in (-1, 1):
            elbow_x, elbow_y = cx + side * span // 2, cy - rise // 2 - 2
            tip_x, tip_y = cx + side * span, cy - rise
            line(pixels, cx, cy, elbow_x, elbow_y, GULL)
            line(pixels, elbow_x, elbow_y, tip_x, tip_y, SHADE)
        plot(pixels, cx, cy + 2, GULL)
    return pixels


def png(pixels):
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_gull_frames.py OUTPUT_FOLDER")
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for number, tip in enumerate(TIPS, start=1):
        with open(os.path.join(folder, "gull_%d.png" % number), "wb") as out:
            out.write(png(draw_frame(tip)))


if __name__ == "__main__":
    main()
