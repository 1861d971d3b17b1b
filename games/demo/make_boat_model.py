#!/usr/bin/env python3
"""Writes the demo's fishing boat, a 3D model of a few dozen triangles, as an OBJ text: a hull
with a pointed bow, red below a cream band, a wooden deck, a wheelhouse with a dark window and a
grey-blue roof, and a mast. Every vertex carries its colour (OBJ "v x y z r g b"), each face its
own normal, and every face is written counter-clockwise seen from outside.
Model units: x along the boat (bow at +x), y up, z across; y = 0 is the waterline, so the model's
origin is where the boat sits on the water. Usage: make_boat_model.py OUT.obj (deterministic)."""
import math
import sys

HULL_RED = (0.62, 0.16, 0.12)
BAND_CREAM = (0.90, 0.86, 0.74)
DECK_WOOD = (0.55, 0.40, 0.25)
KEEL_DARK = (0.20, 0.10, 0.08)
CABIN_CREAM = (0.88, 0.84, 0.72)
ROOF_GREY = (0.25, 0.32, 0.40)
WINDOW_DARK = (0.10, 0.12, 0.16)
MAST_BROWN = (0.35, 0.25, 0.15)

# The hull's outline, a loop seen from above, at the waterline, at the band and at the gunwale.
WATERLINE = [(-0.90, -0.20), (0.55, -0.20), (1.00, 0.0), (0.55, 0.20), (-0.90, 0.20)]
GUNWALE = [(-1.00, -0.34), (0.60, -0.36), (1.25, 0.0), (0.60, 0.36), (-1.00, 0.34)]
BAND_Y, GUNWALE_Y = 0.25, 0.35


def sub(a, b):
    return tuple(p - q for p, q in zip(a, b))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return sum(p * q for p, q in zip(a, b))


class Mesh:
    def __init__(self):
        self.vertices, self.normals, self.faces = [], [], []

    def triangle(self, a, b, c, colour, inside):
        """One flat triangle, turned so that its front faces away from the point inside."""
        n = cross(sub(b, a), sub(c, a))
        centre = tuple((p + q + r) / 3 for p, q, r in zip(a, b, c))
        if dot(n, sub(centre, inside)) < 0:
            b, c = c, b
            n = tuple(-v for v in n)
        length = math.sqrt(dot(n, n))
        if length == 0:
            return
        self.normals.append(tuple(v / length for v in n))
        corners = []
        for p in (a, b, c):
            self.vertices.append(p + colour)
            corners.append(len(self.vertices))
        self.faces.append([(v, len(self.normals)) for v in corners])

    def quad(self, a, b, c, d, colour, inside):
        self.triangle(a, b, c, colour, inside)
        self.triangle(a, c, d, colour, inside)

    def box(self, x0, x1, y0, y1, z0, z1, colour, bottom=True):
        inside = ((x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2)
        p = {(i, j, k): (x, y, z) for i, x in enumerate((x0, x1)) for j, y in enumerate((y0, y1))
             for k, z in enumerate((z0, z1))}
        sides = [[(0, 0, 0), (0, 1, 0), (0, 1, 1), (0, 0, 1)], [(1, 0, 0), (1, 1, 0), (1, 1, 1), (1, 0, 1)],
                 [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)], [(0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1)],
                 [(0, 1, 0), (1, 1, 0), (1, 1, 1), (0, 1, 1)]]
        if bottom:
            sides.append([(0, 0, 0), (1, 0, 0), (1, 0, 1), (0, 0, 1)])
        for side in sides:
            self.quad(*(p[c] for c in side), colour, inside)

    def write(self, out, title):
        with open(out, "w", newline="\n") as f:
            f.write("# %s\n" % title)
            for v in self.vertices:
                f.write("v %.6f %.6f %.6f %.4f %.4f %.4f\n" % v)
            for n in self.normals:
                f.write("vn %.6f %.6f %.6f\n" % n)
            for face in self.faces:
                f.write("f " + " ".join("%d//%d" % corner for corner in face) + "\n")


def main(out):
    mesh = Mesh()
    hull_inside = (0.0, 0.15, 0.0)
    # The band's outline lies between the waterline's and the gunwale's.
    t = BAND_Y / GUNWALE_Y
    band = [(w[0] + (g[0] - w[0]) * t, w[1] + (g[1] - w[1]) * t) for w, g in zip(WATERLINE, GUNWALE)]
    rings = [(WATERLINE, 0.0), (band, BAND_Y), (GUNWALE, GUNWALE_Y)]
    for (lower, y0), (upper, y1), colour in zip(rings, rings[1:], (HULL_RED, BAND_CREAM)):
        for i in range(len(lower)):
            j = (i + 1) % len(lower)
            mesh.quad((lower[i][0], y0, lower[i][1]), (lower[j][0], y0, lower[j][1]),
                      (upper[j][0], y1, upper[j][1]), (upper[i][0], y1, upper[i][1]), colour, hull_inside)
    # The deck and the keel: fans from the middle of the loop.
    for outline, y, colour in ((GUNWALE, GUNWALE_Y, DECK_WOOD), (WATERLINE, 0.0, KEEL_DARK)):
        middle = (0.0, y, 0.0)
        for i in range(len(outline)):
            j = (i + 1) % len(outline)
            mesh.triangle(middle, (outline[i][0], y, outline[i][1]), (outline[j][0], y, outline[j][1]), colour,
                          (0.0, 0.15, 0.0))
    # The wheelhouse aft, its window looking forward, its roof overhanging a little.
    mesh.box(-0.70, -0.15, GUNWALE_Y, 0.80, -0.24, 0.24, CABIN_CREAM, bottom=False)
    mesh.quad((-0.145, 0.60, -0.18), (-0.145, 0.60, 0.18), (-0.145, 0.74, 0.18), (-0.145, 0.74, -0.18),
              WINDOW_DARK, (-0.5, 0.6, 0.0))
    mesh.box(-0.75, -0.10, 0.80, 0.86, -0.28, 0.28, ROOF_GREY)
    # The mast forward of the wheelhouse.
    mesh.box(0.42, 0.48, GUNWALE_Y, 1.50, -0.03, 0.03, MAST_BROWN, bottom=False)
    mesh.write(out, "the fishing boat of the demo game")


if __name__ == "__main__":
    main(sys.argv[1])
