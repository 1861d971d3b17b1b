#!/usr/bin/env python3
"""Prints the advance width in pixels of each TEXT set in a TrueType font at SIZE pixels to the
em, the sum of its characters' advances (no kerning), one line a text, rounded. Standard library
only: the font's cmap (format 4), hhea, head and hmtx tables are read directly.

  text_width.py FONT.ttf SIZE TEXT...
"""
import struct
import sys


def tables_of(data):
    count = struct.unpack(">H", data[4:6])[0]
    tables = {}
    for i in range(count):
        tag, _, offset, _ = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        tables[tag.decode("latin-1")] = offset
    return tables


def character_map(data, at):
    """The glyph of each character of the Unicode BMP subtable (platform 3, format 4)."""
    for i in range(struct.unpack(">H", data[at + 2:at + 4])[0]):
        platform, _, offset = struct.unpack(">HHI", data[at + 4 + 8 * i:at + 12 + 8 * i])
        s = at + offset
        if platform != 3 or struct.unpack(">H", data[s:s + 2])[0] != 4:
            continue
        size = struct.unpack(">H", data[s + 6:s + 8])[0]
        n = size // 2

        def array(start, kind="H"):
            return struct.unpack(">%d%s" % (n, kind), data[start:start + size])

        ends, starts = array(s + 14), array(s + 16 + size)
        deltas, ranges = array(s + 16 + 2 * size, "h"), array(s + 16 + 3 * size)
        glyphs = {}
        for k in range(n):
            for ch in range(starts[k], ends[k] + 1):
                if ch == 0xFFFF:
                    continue
                if ranges[k] == 0:
                    glyphs[ch] = (ch + deltas[k]) & 0xFFFF
                    continue
                where = s + 16 + 3 * size + 2 * k + ranges[k] + 2 * (ch - starts[k])
                glyph = struct.unpack(">H", data[where:where + 2])[0]
                glyphs[ch] = (glyph + deltas[k]) & 0xFFFF if glyph else 0
        return glyphs
    raise SystemExit("no Unicode character map in the font")


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    data = open(sys.argv[1], "rb").read()
    size = float(sys.argv[2])
    tables = tables_of(data)
    per_em = struct.unpack(">H", data[tables["head"] + 18:tables["head"] + 20])[0]
    metrics = struct.unpack(">H", data[tables["hhea"] + 34:tables["hhea"] + 36])[0]
    glyphs = character_map(data, tables["cmap"])

    def advance(glyph):
        at = tables["hmtx"] + 4 * min(glyph, metrics - 1)
        return struct.unpack(">H", data[at:at + 2])[0]

    for text in sys.argv[3:]:
        print(round(sum(advance(glyphs.get(ord(ch), 0)) for ch in text) * size / per_em))


main()
