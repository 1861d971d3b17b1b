#!/usr/bin/env python3
"""Writes the fuzz seeds of the readers' size refusals (small files, each a few kilobytes):
containers whose project entry is larger than a project may be or whose chunks disagree with the
entry's raw size (ProjectEntryFuzz, password "fuzz"), binary forms claiming an enormous body
(ProjectBinaryFuzz), and pictures whose header gives an enormous size, made from the test
pictures (PngDescrambleFuzz, JpegDecoderFuzz, GifDecoderFuzz, PcxDecoderFuzz).
Run from anywhere: python3 tests/data/fuzz/make_refusal_seeds.py"""
import hashlib
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
PICTURES = os.path.join(HERE, "..", "pictures")


def write(target, name, data):
    folder = os.path.join(HERE, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def scramble(data, password):
    key = hashlib.md5(password.encode()).hexdigest()[:16].encode()
    return bytes(c ^ key[i % 16] for i, c in enumerate(data))


def container(data, raw, flags, password="fuzz"):
    directory = b"HDR" + struct.pack(">IIII", 0, len(data), raw, flags) + b"END"
    return b"KES3" + struct.pack(">I", 1) + scramble(directory, password) + data


def chunks(raw_sizes):
    out = b""
    for size in raw_sizes:
        packed = zlib.compress(bytes(size), 9)
        out += struct.pack(">II", size, len(packed)) + packed
    return out + struct.pack(">II", 0xFFEEFFEE, 0)


MIB = 1 << 20
GIB = 1 << 30
# Project entries: the raw size refuses them before anything is inflated, or the chunks pass it.
write("ProjectEntryFuzz", "raw-size-too-large.kes", container(chunks([2 * MIB, 2 * MIB]), GIB, 0x10))
write("ProjectEntryFuzz", "whole-too-large.kes", container(zlib.compress(bytes(4 * MIB), 9), GIB, 0x1))
write("ProjectEntryFuzz", "chunks-beyond-raw-size.kes", container(chunks([2 * MIB, 2 * MIB]), 3 * MIB, 0x10))
write("ProjectEntryFuzz", "chunks-short-of-raw-size.kes", container(chunks([2 * MIB]), 3 * MIB, 0x10))


def kbin(body, stored):
    return b"KBIN" + struct.pack("<III", 1, body, len(stored)) + stored


# Binary forms: a body larger than any project, and one a project may have but no savegame.
write("ProjectBinaryFuzz", "body-too-large.keb", kbin(GIB, zlib.compress(bytes(4 * MIB), 9)))
write("ProjectBinaryFuzz", "body-too-large-for-a-savegame.keb", kbin(200 * MIB, zlib.compress(bytes(MIB), 9)))


def picture(name):
    with open(os.path.join(PICTURES, name), "rb") as f:
        return bytearray(f.read())


png = picture("png_rgb24.png")
png[16:24] = struct.pack(">II", 20000, 20000)
png[29:33] = struct.pack(">I", zlib.crc32(bytes(png[12:29])))
write("PngDescrambleFuzz", "huge-size.png", bytes(png))

jpeg = picture("jpeg_420.jpg")
sof = next(i for i in range(2, len(jpeg) - 8) if jpeg[i] == 0xFF and jpeg[i + 1] in (0xC0, 0xC2))
jpeg[sof + 5:sof + 9] = struct.pack(">HH", 16384, 16384)
write("JpegDecoderFuzz", "huge-size.jpg", bytes(jpeg))

gif = picture("gif_256.gif")
gif[6:10] = struct.pack("<HH", 10000, 10000)
at = 13 + (3 * (2 << (gif[10] & 7)) if gif[10] & 0x80 else 0)
while gif[at] == ord("!"):
    at += 2
    while gif[at] != 0:
        at += gif[at] + 1
    at += 1
gif[at + 5:at + 9] = struct.pack("<HH", 10000, 10000)
write("GifDecoderFuzz", "huge-size.gif", bytes(gif))

pcx = picture("pcx_rgb24.pcx")
pcx[4:12] = struct.pack("<HHHH", 0, 0, 9999, 9999)
pcx[66:68] = struct.pack("<H", 10000)
write("PcxDecoderFuzz", "huge-size.pcx", bytes(pcx))
