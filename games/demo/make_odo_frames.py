#!/usr/bin/env python3
"""Draws the frames of Odo, the lighthouse keeper, who sits asleep at a tavern table: the table's
front edge and his stool belong to every frame, so that he is drawn behind the table's edge.
asleep.png has his head on his arms; talk_1.png and talk_2.png have him looking up with his mouth
closed and open (his talking animation). Flat shapes in the demo's palette, 160 x 140 pixels,
the table's feet at the bottom centre. Written as RGBA PNG files with zlib only into the folder
given; the same pictures on every run. Usage: make_odo_frames.py OUTPUT_FOLDER"""

from make_interface_pictures import Picture, write_pictures

WIDTH, HEIGHT = 160, 140
SKIN = (226, 178, 140, 255)
BEARD = (200, 200, 196, 255)
HAT = (36, 44, 70, 255)        # a keeper's cap, dusk blue darkened
SWEATER = (60, 84, 96, 255)
TABLE = (122, 78, 42, 255)
TABLE_EDGE = (92, 56, 30, 255)
STOOL = (70, 46, 26, 255)
DARK = (30, 22, 20, 255)
MUG = (150, 150, 158, 255)     # harbour grey


def frame(pose):
    """pose: "asleep", "closed" (mouth) or "open"."""
    p = Picture(WIDTH, HEIGHT)
    cx = WIDTH // 2
    # The stool behind the table and Odo's body on it.
    p.fill(cx - 22, 96, cx + 22, 104, STOOL)
    p.fill(cx - 30, 40 if pose != "asleep" else 54, cx + 30, 96, SWEATER)
    if pose == "asleep":
        # Head on his folded arms, cap pushed forward, eyes shut.
        p.fill(cx - 40, 70, cx + 40, 82, SWEATER)
        p.ellipse(cx, 60, 18, 14, SKIN)
        p.fill(cx - 20, 44, cx + 20, 54, HAT)
        p.fill(cx - 8, 60, cx - 2, 62, DARK)
        p.fill(cx + 3, 60, cx + 9, 62, DARK)
        p.ellipse(cx, 72, 14, 6, BEARD)
    else:
        # Sitting up, hands on the table, looking at whoever woke him.
        p.ellipse(cx, 26, 17, 19, SKIN)
        p.fill(cx - 19, 4, cx + 19, 14, HAT)
        p.fill(cx - 24, 12, cx + 24, 16, HAT)
        p.fill(cx - 9, 22, cx - 4, 26, DARK)
        p.fill(cx + 5, 22, cx + 10, 26, DARK)
        p.ellipse(cx, 40, 16, 10, BEARD)
        if pose == "open":
            p.ellipse(cx, 38, 5, 4, DARK)
        else:
            p.fill(cx - 5, 37, cx + 6, 39, DARK)
        p.fill(cx - 40, 74, cx - 26, 84, SKIN)
        p.fill(cx + 26, 74, cx + 40, 84, SKIN)
    # The table's top and front, with a mug on it.
    p.fill(cx + 44, 62, cx + 58, 82, MUG)
    p.fill(0, 82, WIDTH, 92, TABLE)
    p.fill(0, 92, WIDTH, 98, TABLE_EDGE)
    p.fill(8, 98, 18, HEIGHT, TABLE_EDGE)
    p.fill(WIDTH - 18, 98, WIDTH - 8, HEIGHT, TABLE_EDGE)
    return p


def main():
    poses = (("asleep", "asleep"), ("talk_1", "closed"), ("talk_2", "open"))
    write_pictures(__doc__, {name + ".png": frame(pose) for name, pose in poses})


if __name__ == "__main__":
    main()
