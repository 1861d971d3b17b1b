#!/usr/bin/env python3
"""Measures regions of the player's frame dumps (binary PPM) and its captured sound (WAV) for the
whole-program tests. Each command prints one line of numbers for the calling script to compare.
Standard library only.
A region is X0 Y0 X1 Y1 in frame pixels, X1 and Y1 excluded.

  match FILE X0 Y0 X1 Y1 R,G,B[,TOL]...
      pixels of the region within TOL (default 12) of one of the colours in every channel:
      "COUNT LEFT TOP RIGHT BOTTOM" (the bounding box, RIGHT and BOTTOM excluded; -1s for none)
  shape FILE X0 Y0 X1 Y1 R,G,B[,TOL]...
      the same pixels as match, as "COUNT DIGEST": the digest of their places relative to the
      region's corner, equal for two regions that hold the same shape
  diff FILE_A FILE_B X0 Y0 X1 Y1 [TOL]
      pixels of the region that differ by more than TOL (default 24) in some channel: "COUNT"
  gaps FILE X0 Y0 X1 Y1 R,G,B[,TOL]...
      the columns of the region that hold none of the pixels that match would count, in runs
      between the first and the last column that holds one (the gaps between the letters and the
      words of a text): "RUNS WIDEST..." the number of runs and their widths, widest first
  outlined FILE X0 Y0 X1 Y1 [REACH]
      light pixels (every channel 215 or more) with a dark pixel (every channel 60 or less) no
      more than REACH (default 3) pixels away: "COUNT LEFT TOP RIGHT BOTTOM", as for match
  rms FILE.wav
      the root mean square of the 16-bit PCM samples as a fraction of full scale, and the
      number of samples: "RMS SAMPLES"
  serve
      reads one command a line (the words above without the program) and answers each with its
      line, "error: ..." for a command that fails; the pictures are read once
"""
import hashlib
import re
import struct
import sys


class ProbeError(Exception):
    pass


def fail(message):
    raise ProbeError(message)


_pictures = {}


def read_ppm(path):
    if path not in _pictures:
        _pictures[path] = load_ppm(path)
    return _pictures[path]


def load_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    if fields[0] != b"P6" or int(fields[3]) != 255:
        fail("%s: not a binary 8-bit PPM" % path)
    width, height = int(fields[1]), int(fields[2])
    pixels = data[at + 1:at + 1 + width * height * 3]
    if len(pixels) != width * height * 3:
        fail("%s: the picture is cut short" % path)
    return width, height, pixels


def region(args, width, height):
    x0, y0, x1, y1 = (int(a) for a in args)
    return max(x0, 0), max(y0, 0), min(x1, width), min(y1, height)


def box_line(points):
    if not points:
        return "0 -1 -1 -1 -1"
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return "%d %d %d %d %d" % (len(points), min(xs), min(ys), max(xs) + 1, max(ys) + 1)


def colour(text):
    parts = [int(p) for p in text.split(",")]
    if len(parts) not in (3, 4):
        fail("a colour is R,G,B or R,G,B,TOL, not " + text)
    return parts[:3], parts[3] if len(parts) == 4 else 12


def channel_tables(ranges):
    """ranges: up to 8 lists of three (low, high) channel ranges. Three byte translation tables,
    one a channel, whose byte for a value has bit i set when the value is in range i."""
    tables = []
    for channel in range(3):
        table = bytearray(256)
        for bit, limits in enumerate(ranges):
            low, high = limits[channel]
            for value in range(max(low, 0), min(high, 255) + 1):
                table[value] |= 1 << bit
        tables.append(bytes(table))
    return tables


def row_points(px, width, y, x0, x1, tables):
    """The x of the pixels of row y, x0 to x1, whose three channels share a set bit."""
    if x1 <= x0:
        return []
    row = px[(y * width + x0) * 3:(y * width + x1) * 3]
    mask = -1
    for channel in range(3):
        mask &= int.from_bytes(row[channel::3].translate(tables[channel]), "big")
    if mask == 0:
        return []
    hits = mask.to_bytes(x1 - x0, "big")
    return [x0 + m.start() for m in re.finditer(rb"[^\x00]", hits)]


def matching(args):
    width, height, px = read_ppm(args[0])
    x0, y0, x1, y1 = region(args[1:5], width, height)
    ranges = [[(c - tol, c + tol) for c in rgb] for rgb, tol in (colour(c) for c in args[5:])]
    if len(ranges) > 8:
        fail("at most 8 colours")
    tables = channel_tables(ranges)
    points = []
    for y in range(y0, y1):
        points.extend((x, y) for x in row_points(px, width, y, x0, x1, tables))
    return x0, y0, points


def match(args):
    return box_line(matching(args)[2])


def shape(args):
    x0, y0, points = matching(args)
    relative = ";".join("%d,%d" % (x - x0, y - y0) for x, y in points)
    return "%d %s" % (len(points), hashlib.sha1(relative.encode()).hexdigest()[:16])


def gaps(args):
    columns = sorted({x for x, _ in matching(args)[2]})
    runs = sorted((b - a - 1 for a, b in zip(columns, columns[1:]) if b - a > 1), reverse=True)
    return " ".join(str(n) for n in [len(runs)] + runs)


def diff(args):
    wa, ha, a = read_ppm(args[0])
    wb, hb, b = read_ppm(args[1])
    if (wa, ha) != (wb, hb):
        fail("the pictures differ in size")
    x0, y0, x1, y1 = region(args[2:6], wa, ha)
    tol = int(args[6]) if len(args) > 6 else 24
    count = 0
    for y in range(y0, y1):
        start, end = (y * wa + x0) * 3, (y * wa + x1) * 3
        if a[start:end] == b[start:end]:
            continue
        for at in range(start, end, 3):
            if max(abs(a[at + i] - b[at + i]) for i in range(3)) > tol:
                count += 1
    return str(count)


def outlined(args):
    width, height, px = read_ppm(args[0])
    x0, y0, x1, y1 = region(args[1:5], width, height)
    reach = int(args[5]) if len(args) > 5 else 3
    light = channel_tables([[(215, 255)] * 3])
    dark = channel_tables([[(0, 60)] * 3])
    darks = set()
    for y in range(max(y0 - reach, 0), min(y1 + reach, height)):
        darks.update((x, y) for x in row_points(px, width, y, max(x0 - reach, 0), min(x1 + reach, width), dark))
    points = []
    for y in range(y0, y1):
        for x in row_points(px, width, y, x0, x1, light):
            if any((nx, ny) in darks for ny in range(y - reach, y + reach + 1)
                   for nx in range(x - reach, x + reach + 1)):
                points.append((x, y))
    return box_line(points)


def rms(args):
    with open(args[0], "rb") as f:
        data = f.read()
    if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        fail("%s: not a RIFF WAVE file" % args[0])
    at = 12
    bits = None
    samples = b""
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + size]
        if kind == b"fmt ":
            fmt, _, _, _, _, bits = struct.unpack("<HHIIHH", body[:16])
            if fmt not in (1, 0xFFFE):
                fail("%s: not PCM" % args[0])
        elif kind == b"data":
            # A writer that was stopped before it closed the file leaves the size unset.
            samples = data[at + 8:] if size in (0, 0xFFFFFFFF) else body
            break
        at += 8 + size + (size & 1)
    if bits != 16:
        fail("%s: the samples are not 16-bit" % args[0])
    count = len(samples) // 2
    if count == 0:
        return "0 0"
    values = struct.unpack("<%dh" % count, samples[:count * 2])
    total = sum(v * v for v in values)
    return "%.6f %d" % ((total / count) ** 0.5 / 32768.0, count)


COMMANDS = {"match": (match, 6), "shape": (shape, 6), "gaps": (gaps, 6), "diff": (diff, 6), "outlined": (outlined, 5),
            "rms": (rms, 1)}


def run(words):
    if not words or words[0] not in COMMANDS or len(words) - 1 < COMMANDS[words[0]][1]:
        fail("unknown command or too few arguments: " + " ".join(words))
    return COMMANDS[words[0]][0](words[1:])


def main():
    if sys.argv[1:] == ["serve"]:
        for line in sys.stdin:
            try:
                answer = run(line.split())
            except (ProbeError, OSError, ValueError, IndexError) as e:
                answer = "error: %s" % e
            print(answer, flush=True)
        return
    try:
        print(run(sys.argv[1:]))
    except ProbeError as e:
        sys.exit("%s\n\n%s" % (e, __doc__))


if __name__ == "__main__":
    main()
