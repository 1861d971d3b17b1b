#!/usr/bin/env python3
"""Writes the demo's 3D model: the lighthouse lamp, an eight-sided lantern with a pointed roof, as
an OBJ text with one normal per face and faces counter-clockwise seen from outside.
Usage: make_lamp_model.py OUT.obj (deterministic output)."""
import math
import sys

SIDES = 8
RADIUS = 0.5
BODY = (0.0, 0.8)  # bottom and top of the lantern
ROOF = 1.2         # height of the roof's tip


def main(out):
    vertices, normals, faces = [], [], []

    def vertex(x, y, z):
        vertices.append((x, y, z))
        return len(vertices)

    def normal(x, y, z):
        length = math.sqrt(x * x + y * y + z * z)
        normals.append((x / length, y / length, z / length))
        return len(normals)

    ring = [(RADIUS * math.cos(2 * math.pi * i / SIDES), RADIUS * math.sin(2 * math.pi * i / SIDES))
            for i in range(SIDES)]
    bottom = [vertex(x, BODY[0], z) for x, z in ring]
    top = [vertex(x, BODY[1], z) for x, z in ring]
    tip = vertex(0.0, ROOF, 0.0)
    centre = vertex(0.0, BODY[0], 0.0)
    for i in range(SIDES):
        j = (i + 1) % SIDES
        (x0, z0), (x1, z1) = ring[i], ring[j]
        mx, mz = (x0 + x1) / 2, (z0 + z1) / 2
        side = normal(mx, 0.0, mz)
        faces.append([(bottom[i], side), (top[i], side), (top[j], side), (bottom[j], side)])
        slope = normal(mx * (ROOF - BODY[1]), RADIUS * RADIUS, mz * (ROOF - BODY[1]))
        faces.append([(top[i], slope), (tip, slope), (top[j], slope)])
        down = normal(0.0, -1.0, 0.0)
        faces.append([(centre, down), (bottom[i], down), (bottom[j], down)])

    with open(out, "w", newline="\n") as f:
        f.write("# the lighthouse lamp of the demo game\n")
        for v in vertices:
            f.write("v %.6f %.6f %.6f\n" % v)
        for n in normals:
            f.write("vn %.6f %.6f %.6f\n" % n)
        for face in faces:
            f.write("f " + " ".join("%d//%d" % corner for corner in face) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
