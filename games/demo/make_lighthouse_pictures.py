#!/usr/bin/env python3
"""Draws the demo's lighthouse pictures from flat shapes in the demo's palette as PNG files in the
folder given: the lighthouse door as it stands at the tower's foot on the harbour's quay (shut,
and open onto the dark stairwell), the tower's lamp room as the harbour shows it once the lamp
is lit, and the whole lighthouse on its rock as the harbour shows it (drawn over the sea spray);
the lamp room at the top of the tower (1280 x 720: the night sky through its windows, a stone
floor, the hatch of the stairs at the left and the lamp's plinth in the middle) with the lamp on
it, dark and lit (the same lantern, its glass glowing); and the two items that light it: the lamp
oil from the Tavern's barrel (a tin can) and the rope soaked in it (a wick).
Deterministic: the same pictures on every run, written with zlib only.
Usage: make_lighthouse_pictures.py OUTPUT_FOLDER"""

from make_interface_pictures import Picture, write_pictures

NIGHT = (12, 16, 40, 255)
STAR = (200, 205, 230, 255)
SEA = (30, 60, 100, 255)
WALL = (235, 230, 220, 255)        # the tower's white
TOWER_RED = (170, 40, 40, 255)
FRAME = (80, 80, 88, 255)          # the quay's edge grey
STONE = (110, 110, 115, 255)       # harbour grey
STONE_SEAM = (92, 92, 98, 255)
DOOR = (46, 84, 70, 255)           # the lighthouse door's green
DOOR_DARK = (32, 60, 50, 255)
STAIRWELL = (22, 20, 30, 255)
BRASS = (200, 164, 64, 255)
GLASS_DARK = (70, 80, 100, 255)    # the lamp's glass while it is dark
LAMP_YELLOW = (255, 210, 80, 255)  # the lamp's glass once it is lit
FLAME = (255, 244, 200, 255)
IRON = (40, 40, 46, 255)
OIL_TIN = (70, 130, 150, 255)      # the lamp oil's tin
OIL_LABEL = (230, 230, 230, 255)
WICK = (120, 86, 40, 255)          # the rope, dark with oil
WICK_DARK = (78, 54, 24, 255)


def door():
    """The lighthouse door, shut: green planks in a grey frame, a brass lock."""
    p = Picture(28, 44)
    p.fill(0, 0, 28, 44, FRAME)
    p.fill(3, 3, 25, 44, DOOR)
    p.fill(13, 3, 15, 44, DOOR_DARK)
    p.fill(19, 22, 23, 27, BRASS)
    return p


def doorway():
    """The lighthouse door, open: the dark stairwell in the frame, the door swung in at the left."""
    p = Picture(28, 44)
    p.fill(0, 0, 28, 44, FRAME)
    p.fill(3, 3, 25, 44, STAIRWELL)
    p.fill(3, 3, 7, 44, DOOR)
    return p


def beacon():
    """The lamp room at the top of the tower on the harbour, lit: its glass in lamp yellow, over
    the dark glass of the harbour's picture (x 1005 to 1055, y 150 to 190)."""
    p = Picture(50, 40)
    p.fill(0, 0, 50, 40, LAMP_YELLOW)
    return p


def tower():
    """The lighthouse as the harbour's picture draws it (make_pictures.py), on its rock at the quay's
    edge: the striped tower, the gallery, the lamp room's dark glass and its roof, clear around
    them; at (960, 140) on the harbour, drawn over the sea spray so that the spray stays behind it."""
    p = Picture(160, 426)
    p.fill(0, 400, 160, 426, FRAME)
    for i, y in enumerate(range(60, 400, 40)):
        p.fill(40, y, 100, y + 40, TOWER_RED if i % 2 else WALL)
    p.fill(30, 50, 110, 60, FRAME)
    p.fill(45, 10, 95, 50, GLASS_DARK)
    p.fill(40, 0, 100, 10, FRAME)
    return p


def top():
    """The lamp room: three windows on the night sky and the sea, white walls with a red band, a
    stone floor, the stairs' hatch at the left and the lamp's plinth in the middle."""
    p = Picture(1280, 720, WALL)
    p.fill(0, 0, 1280, 40, TOWER_RED)
    for x0 in (80, 500, 920):
        p.fill(x0, 90, x0 + 280, 400, FRAME)
        p.fill(x0 + 10, 100, x0 + 270, 330, NIGHT)
        p.fill(x0 + 10, 330, x0 + 270, 390, SEA)
        p.fill(x0 + 137, 100, x0 + 143, 390, FRAME)
        for i in range(5):
            sx, sy = x0 + 30 + (i * 53) % 230, 120 + (i * 37) % 180
            p.fill(sx, sy, sx + 3, sy + 3, STAR)
    p.fill(0, 430, 1280, 460, TOWER_RED)
    p.fill(0, 460, 1280, 720, STONE)
    for y in range(500, 720, 40):
        p.fill(0, y, 1280, y + 2, STONE_SEAM)
    # The hatch of the stairs down, at the left of the floor.
    p.fill(60, 560, 240, 630, FRAME)
    p.fill(68, 566, 232, 624, STAIRWELL)
    for y in range(574, 620, 12):
        p.fill(80, y, 220, y + 3, FRAME)
    # The lamp's plinth in the middle.
    p.fill(590, 470, 690, 520, FRAME)
    p.fill(600, 460, 680, 470, IRON)
    return p


def lantern(lit):
    """The lamp on its plinth: an iron cap, a brass frame around its glass and a brass bar down the
    middle; dark, the glass is grey; lit, it glows lamp yellow around the pale flame of the wick."""
    p = Picture(100, 150)
    p.triangle((20, 30), (50, 0), (80, 30), IRON)
    p.fill(16, 30, 84, 38, BRASS)
    p.fill(20, 38, 80, 130, BRASS)
    p.fill(26, 44, 74, 124, LAMP_YELLOW if lit else GLASS_DARK)
    if lit:
        p.ellipse(50, 92, 9, 22, FLAME)
    p.fill(48, 44, 52, 124, BRASS)
    p.fill(12, 130, 88, 140, IRON)
    return p


def oil_item():
    """The lamp oil as an inventory item: a tin can with a spout and a white label."""
    p = Picture(56, 40)
    p.fill(14, 8, 42, 38, OIL_TIN)
    p.fill(18, 16, 38, 28, OIL_LABEL)
    p.fill(34, 2, 40, 8, IRON)
    p.fill(18, 4, 28, 8, OIL_TIN)
    return p


def wick_item():
    """The oiled rope as an inventory item: a dark coil with a loose end, the wick."""
    p = Picture(56, 36)
    p.ellipse(24, 20, 20, 12, WICK, inner=0.35)
    p.ellipse(24, 20, 12, 7, WICK_DARK, inner=0.5)
    p.fill(40, 6, 52, 10, WICK)
    p.fill(50, 2, 54, 10, WICK_DARK)
    return p


def main():
    pictures = {"door.png": door(), "doorway.png": doorway(), "beacon.png": beacon(), "tower.png": tower(),
                "top.png": top(), "lamp_dark.png": lantern(False), "lamp_lit.png": lantern(True),
                "oil_item.png": oil_item(), "wick_item.png": wick_item()}
    write_pictures(__doc__, pictures)


if __name__ == "__main__":
    main()
