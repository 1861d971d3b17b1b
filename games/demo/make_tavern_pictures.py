#!/usr/bin/env python3
"""Draws the demo's tavern pictures from flat shapes in the demo's palette as PNG files in the
folder given: the Tavern scene's background (1280 x 720: plank walls, a wooden floor, the doorway
back to the harbour at the left with the dusk outside), the tavern's door as it stands on the
harbour's quay, the barrel, the hanging lamp and the lighthouse key as an inventory item.
Deterministic: the same pictures on every run, written with zlib only.
Usage: make_tavern_pictures.py OUTPUT_FOLDER"""

from make_interface_pictures import Picture, write_pictures

WALL = (96, 62, 40, 255)
WALL_SEAM = (74, 46, 30, 255)
BEAM = (58, 36, 24, 255)
FLOOR = (70, 48, 34, 255)
FLOOR_SEAM = (56, 38, 26, 255)
DUSK = (40, 50, 110, 255)          # dusk blue, outside the doorway
DUSK_LOW = (60, 95, 135, 255)
DOOR = (104, 66, 38, 255)
DOOR_DARK = (72, 44, 26, 255)
FRAME = (80, 80, 88, 255)          # the quay's edge grey
WINDOW = (226, 150, 70, 255)       # warm light, not the lamp's yellow
IRON = (40, 40, 46, 255)
BARREL = (140, 92, 50, 255)
BARREL_DARK = (100, 64, 34, 255)
LAMP_YELLOW = (255, 210, 80, 255)
BRASS = (200, 164, 64, 255)
BRASS_DARK = (140, 110, 40, 255)


def tavern():
    p = Picture(1280, 720, WALL)
    for x in range(0, 1280, 64):
        p.fill(x, 0, x + 3, 460, WALL_SEAM)
    p.fill(0, 0, 1280, 22, BEAM)
    p.fill(0, 440, 1280, 460, BEAM)
    p.fill(0, 460, 1280, 720, FLOOR)
    for i, y in enumerate(range(478, 720, 26)):
        p.fill(0, y, 1280, y + 3, FLOOR_SEAM)
    # The doorway at the left: the dusk outside, a frame around it.
    p.fill(36, 236, 168, 460, FRAME)
    p.fill(48, 248, 156, 460, DUSK)
    p.fill(48, 400, 156, 460, DUSK_LOW)
    # A window at the back with the dusk behind it.
    p.fill(300, 120, 460, 260, BEAM)
    p.fill(310, 130, 450, 250, DUSK)
    p.fill(378, 130, 382, 250, BEAM)
    p.fill(310, 188, 450, 192, BEAM)
    return p


def door():
    """The tavern's front on the quay: a doorway in a plank wall under a sign."""
    p = Picture(120, 136)
    p.fill(0, 16, 120, 136, WALL)
    for x in range(0, 120, 24):
        p.fill(x, 16, x + 2, 136, WALL_SEAM)
    p.triangle((0, 18), (60, 0), (119, 18), BEAM)
    p.fill(30, 50, 90, 136, FRAME)
    p.fill(36, 56, 84, 136, DOOR)
    p.fill(58, 56, 62, 136, DOOR_DARK)
    p.fill(72, 96, 78, 100, IRON)
    p.fill(44, 24, 76, 42, BEAM)
    p.fill(48, 28, 72, 38, WINDOW)
    return p


def barrel():
    p = Picture(80, 110)
    p.ellipse(40, 55, 38, 54, BARREL)
    for y in (18, 52, 88):
        p.fill(2, y, 78, y + 5, IRON)
    p.ellipse(40, 8, 30, 7, BARREL_DARK)
    return p


def lamp():
    """The hanging lamp: a chain from the ceiling beam and a lantern with a lit glass."""
    p = Picture(60, 200)
    p.fill(28, 0, 32, 130, IRON)
    p.triangle((10, 140), (30, 124), (50, 140), IRON)
    p.fill(14, 140, 46, 186, IRON)
    p.fill(18, 144, 42, 182, LAMP_YELLOW)
    p.fill(10, 186, 50, 192, IRON)
    return p


def key_item():
    """The lighthouse key as an inventory item: a ring bow, a long stem and a bit."""
    p = Picture(56, 36)
    p.ellipse(12, 18, 10, 10, BRASS, inner=0.45)
    p.fill(21, 16, 52, 21, BRASS)
    p.fill(42, 21, 46, 30, BRASS_DARK)
    p.fill(48, 21, 52, 28, BRASS_DARK)
    return p


def main():
    pictures = {"tavern.png": tavern(), "door.png": door(), "barrel.png": barrel(), "lamp.png": lamp(),
                "key_item.png": key_item()}
    write_pictures(__doc__, pictures)


if __name__ == "__main__":
    main()
