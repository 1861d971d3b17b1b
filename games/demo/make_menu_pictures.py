#!/usr/bin/env python3
"""Draws the demo's menu scene from nothing: the night-blue background with its labels (written
in a small pixel font of our own, 5 x 7 dots drawn as squares), the frames of the buttons, of the
three volume bars and of the three savegame slots, a line at the bottom that names the game's keys, the lamp-yellow volume bar, which slides to the left by its
missing volume, and the cover that hides what slid out of the frame. Writes menu.png, level.png and level_cover.png as PNG
with zlib into the folder given, and the pictures that the menu's script shows over the background:
the lamp-yellow frame of the chosen savegame slot (slot_frame.png), the "NEW SAVE" label of the
place where a new savegame goes (new_save.png), the veil over a button that cannot be used yet
(veil.png), the "NEW GAME" button that stands in for "CONTINUE" once the story has ended
(new_game.png), the lamp-yellow frames that light up the button (button_lit.png) or the volume
box (box_lit.png) under the pointer, the arrows beside the savegame slots that page to earlier
or later savegames (page_up.png, page_down.png) and the line of keys that stands in for the whole
one once the story has ended, when H and L have no game to act in (keys_ended.png); the same bytes
on every run. Usage: make_menu_pictures.py FOLDER"""
import os
import struct
import sys
import zlib

NIGHT = (12, 16, 40)
PANEL = (28, 34, 80)
HARBOUR_GREY = (110, 110, 115)
LAMP_YELLOW = (255, 210, 80)
WHITE = (235, 235, 240)
KEYS_GREY = (170, 175, 200)  # the line that names the keys
CLEAR = (0, 0, 0, 0)
VEIL = NIGHT + (176,)  # the night blue, seven tenths opaque, over a button that cannot be used yet

# The places the project's menu objects and savegame areas use (demo.ked).
BUTTONS = (("CONTINUE", 140), ("SAVE", 210), ("LOAD", 280), ("QUIT", 350))  # label, top; x 100 to 420
VOLUMES = (("MUSIC", 440), ("EFFECTS", 510), ("SPEECH", 580))  # label, top of the row
BAR_X, MINUS_X, PLUS_X = 480, 700, 760  # the bar (200 wide), the minus and plus boxes (40 wide)
SLOTS = ((820, 100), (820, 300), (820, 500))  # 320 x 180 each
KEYS = "KEYS  H HINT  L LIGHTHOUSE  F5 QUICK SAVE  F9 QUICK LOAD"
KEYS_ENDED = "KEYS  F5 QUICK SAVE  F9 QUICK LOAD"
KEYS_X, KEYS_Y = 100, 664

GLYPHS = {
    "A": ".###.#...##...#######...##...##...#", "C": ".#####.....#....#....#.....####.", "D": "####.#...##...##...##...##...#####.",
    "E": "######....#....####.#....#....#####", "F": "######....#....####.#....#....#....",
    "G": ".#####....#....#..###...##...#.###.", "H": "#...##...##...#######...##...##...#",
    "I": "#####..#....#....#....#....#..#####", "K": "#...##..#.#.#..##...#.#..#..#.#...#",
    "L": "#....#....#....#....#....#....#####", "M": "#...###.###.#.##...##...##...##...#",
    "N": "#...###..##.#.##..###...##...##...#", "O": ".###.#...##...##...##...##...#.###.",
    "P": "####.#...##...#####.#....#....#....", "Q": ".###.#...##...##...##.#.##..#..##.#",
    "R": "####.#...##...#####.#.#..#..#.#...#", "S": ".#####....#.....###.....#....#####.",
    "T": "#####..#....#....#....#....#....#..", "U": "#...##...##...##...##...##...#.###.",
    "V": "#...##...##...##...##...#.#.#...#..", "W": "#...##...##...##.#.##.#.###.###...#",
    "Y": "#...##...#.#.#...#....#....#....#..",
    "5": "######....####.....#....##...#.###.", "9": ".###.#...##...#.####....#...#..##..",
    "+": ".......#....#..#####..#....#.......", "-": "...............#####...............", " ": "." * 35,
}
GLYPHS["C"] = ".####" + "#...." * 5 + ".####"


def write_png(path, width, height, rows, alpha=False):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + row for row in rows)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(path + ".tmp", "wb") as f:
        f.write(png)
    os.replace(path + ".tmp", path)


class Canvas:
    def __init__(self, width, height, colour):
        self.width, self.height = width, height
        self.px = [[colour] * width for _ in range(height)]

    def fill(self, x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(self.height, y1)):
            row = self.px[y]
            for x in range(max(0, x0), min(self.width, x1)):
                row[x] = colour

    def frame(self, x0, y0, x1, y1, colour, inside=None):
        self.fill(x0, y0, x1, y1, colour)
        self.fill(x0 + 3, y0 + 3, x1 - 3, y1 - 3, inside or PANEL)

    def text(self, x, y, words, colour, dot=4):
        for ch in words:
            glyph = GLYPHS[ch]
            for i, on in enumerate(glyph):
                if on == "#":
                    gx, gy = i % 5, i // 5
                    self.fill(x + gx * dot, y + gy * dot, x + (gx + 1) * dot, y + (gy + 1) * dot, colour)
            x += 6 * dot

    def rows(self):
        return [bytes(c for p in row for c in p) for row in self.px]


def menu():
    c = Canvas(1280, 720, NIGHT)
    c.text(100, 40, "THE LIGHTHOUSE KEY", LAMP_YELLOW, dot=6)
    for label, top in BUTTONS:
        c.frame(100, top, 420, top + 52, HARBOUR_GREY)
        c.text(120, top + 12, label, WHITE)
    for label, top in VOLUMES:
        c.text(100, top + 12, label, WHITE)
        c.frame(MINUS_X, top + 6, MINUS_X + 40, top + 46, HARBOUR_GREY)
        c.text(MINUS_X + 6, top + 12, "-", WHITE)
        c.fill(BAR_X - 3, top + 15, BAR_X + 203, top + 37, HARBOUR_GREY)
        c.fill(BAR_X, top + 18, BAR_X + 200, top + 34, NIGHT)
        c.frame(PLUS_X, top + 6, PLUS_X + 40, top + 46, HARBOUR_GREY)
        c.text(PLUS_X + 6, top + 12, "+", WHITE)
    for x, y in SLOTS:
        c.fill(x - 4, y - 4, x + 324, y + 184, HARBOUR_GREY)
        c.fill(x, y, x + 320, y + 180, PANEL)
    c.text(KEYS_X, KEYS_Y, KEYS, KEYS_GREY, dot=2)
    return c


def text_width(words, dot=4):
    return 6 * dot * len(words) - dot


def slot_frame():
    """The chosen slot's frame: lamp yellow where the slot's grey frame is, clear inside."""
    c = Canvas(328, 188, LAMP_YELLOW + (255,))
    c.fill(4, 4, 324, 184, CLEAR)
    return c


def lit_frame(width, height):
    """A button's frame in lamp yellow, clear inside: it lies over the grey frame under the pointer."""
    c = Canvas(width, height, LAMP_YELLOW + (255,))
    c.fill(3, 3, width - 3, height - 3, CLEAR)
    return c


def page_arrow(up):
    """A 40 x 40 box in the frame of the volume boxes with a white triangle pointing up or down."""
    c = Canvas(40, 40, HARBOUR_GREY)
    c.frame(0, 0, 40, 40, HARBOUR_GREY)
    for row in range(12):
        half = row + 1 if up else 12 - row
        y = 14 + row
        c.fill(20 - half, y, 20 + half, y + 1, WHITE)
    return c


def new_save():
    """The label of the place where a new savegame goes, centred in a slot (320 x 180)."""
    c = Canvas(320, 180, CLEAR)
    c.text((320 - text_width("NEW SAVE")) // 2, 76, "NEW SAVE", WHITE + (255,))
    return c


def new_game():
    """The first button once the story has ended: "NEW GAME" in place of "CONTINUE"."""
    c = Canvas(320, 52, HARBOUR_GREY)
    c.frame(0, 0, 320, 52, HARBOUR_GREY)
    c.text(20, 12, "NEW GAME", WHITE)
    return c


def keys_ended():
    """The line of keys once the story has ended, over the whole line (from 4 px above it, where
    the menu places this picture, to 4 px below it): the keys that still act, H and L left out."""
    c = Canvas(text_width(KEYS, 2) + 4, 22, NIGHT)
    c.text(0, 4, KEYS_ENDED, KEYS_GREY, dot=2)
    return c


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    m = menu()
    write_png(os.path.join(out, "menu.png"), m.width, m.height, m.rows())
    for name, picture, alpha in (("slot_frame", slot_frame(), True), ("new_save", new_save(), True),
                                 ("veil", Canvas(320, 52, VEIL), True), ("new_game", new_game(), False),
                                 ("button_lit", lit_frame(320, 52), True), ("box_lit", lit_frame(40, 40), True),
                                 ("page_up", page_arrow(True), False), ("page_down", page_arrow(False), False),
                                 ("keys_ended", keys_ended(), False)):
        write_png(os.path.join(out, name + ".png"), picture.width, picture.height, picture.rows(), alpha)
    bar = Canvas(200, 16, LAMP_YELLOW)
    write_png(os.path.join(out, "level.png"), bar.width, bar.height, bar.rows())
    # The cover hides what of a bar has slid out to the left of its frame, whose left edge it
    # carries (3 px of grey at its right).
    cover = Canvas(203, 22, NIGHT)
    cover.fill(200, 0, 203, 22, HARBOUR_GREY)
    write_png(os.path.join(out, "level_cover.png"), cover.width, cover.height, cover.rows())


if __name__ == "__main__":
    main()
