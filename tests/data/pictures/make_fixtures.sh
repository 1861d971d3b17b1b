#!/usr/bin/env bash
# Rebuilds the picture fixtures and their reference pixels. Every X.rgba is what the ffmpeg command
# line decodes X to (raw RGBA, top row first). Needs ffmpeg, g++, libjpeg and python3.
set -euo pipefail
cd "$(dirname "$0")"
FF="ffmpeg -hide_banner -loglevel error -y"
W=29; H=21
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT

# Sources: a sharp test card with an alpha ramp (alpha 0 in the first 4 columns) and a smooth picture.
$FF -f lavfi -i "testsrc=s=${W}x${H}:r=1" -frames:v 1 \
    -vf "format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='if(lt(X,4),0,40+200*Y/H)'" "$tmp/card.png"
$FF -f lavfi -i "nullsrc=s=${W}x${H}:r=1" -frames:v 1 \
    -vf "geq=r='128+70*sin(X/8)':g='128+60*cos(Y/7)':b='128+50*sin((X+Y)/10)',format=rgb24" "$tmp/smooth.png"
$FF -i "$tmp/smooth.png" -pix_fmt rgb24 "$tmp/smooth.ppm"
$FF -i "$tmp/smooth.png" -pix_fmt gray "$tmp/smooth.pgm"

# PNG
$FF -i "$tmp/card.png" -pix_fmt rgba png_rgba8.png
# 16-bit samples v * 257, so that scaling to 8 bits and keeping the high byte agree.
$FF -i "$tmp/card.png" -f rawvideo -pix_fmt rgba "$tmp/card.rgba"
python3 - "$tmp/card.rgba" <<'PY'
import struct, sys, zlib
W, H = 29, 21
rgba = open(sys.argv[1], 'rb').read()
def chunk(t, d):
    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
rows = b''.join(b'\0' + b''.join(struct.pack('>H', v * 257) for v in rgba[y * W * 4:(y + 1) * W * 4]) for y in range(H))
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', W, H, 16, 6, 0, 0, 0)) \
    + chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b'')
open('png_rgba16.png', 'wb').write(png)
PY
$FF -i "$tmp/card.png" -pix_fmt rgba -flags +ildct png_rgba8_interlaced.png
$FF -i "$tmp/card.png" -pix_fmt ya8 png_ya8.png
$FF -i "$tmp/card.png" -pix_fmt gray png_gray.png
$FF -i "$tmp/card.png" -pix_fmt rgb24 png_rgb24.png
$FF -i "$tmp/card.png" -vf "split[a][b];[a]palettegen=max_colors=64:reserve_transparent=1[p];[b][p]paletteuse=alpha_threshold=128" \
    -pix_fmt pal8 png_pal8_trns.png
# A 4-bit palette picture with a tRNS chunk (ffmpeg writes no 4-bit palettes).
python3 - <<'PY'
import struct, zlib
W, H = 29, 21
def chunk(t, d):
    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
pal = bytes(c for i in range(16) for c in (i * 17, 255 - i * 13, (i * 53) % 256))
trns = bytes([0, 64, 128] + [255] * 9)
rows = b''
for y in range(H):
    line = [(x + 2 * y) % 16 for x in range(W)] + [0]
    rows += b'\0' + bytes((line[i] << 4) | line[i + 1] for i in range(0, W, 2))
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', W, H, 4, 3, 0, 0, 0)) \
    + chunk(b'PLTE', pal) + chunk(b'tRNS', trns) + chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b'')
open('png_pal4_trns.png', 'wb').write(png)
PY

# WebP (ffmpeg decodes it with its own decoder)
$FF -i "$tmp/smooth.png" -c:v libwebp -quality 80 -pix_fmt yuv420p webp_lossy.webp
$FF -i "$tmp/card.png" -c:v libwebp -lossless 1 -pix_fmt bgra webp_lossless.webp

# JPEG: ffmpeg's encoder writes 4:2:0 with the usual factors (luma 2x2), but 4:4:4 as 1x2 in every
# component, which the program's own decoder refuses; the other samplings, grey, progressive frames
# and restart markers come from libjpeg through jpeg_fixture.cpp.
$FF -i "$tmp/smooth.png" -pix_fmt yuvj420p -q:v 2 jpeg_420_ffmpeg.jpg
$FF -i "$tmp/smooth.png" -pix_fmt yuvj444p -q:v 2 jpeg_444_ffmpeg.jpg
g++ -O1 -o "$tmp/jpeg_fixture" jpeg_fixture.cpp -ljpeg
"$tmp/jpeg_fixture" "$tmp/smooth.ppm" jpeg_444.jpg --sampling 1x1
"$tmp/jpeg_fixture" "$tmp/smooth.ppm" jpeg_422.jpg --sampling 2x1
"$tmp/jpeg_fixture" "$tmp/smooth.ppm" jpeg_420.jpg --sampling 2x2
"$tmp/jpeg_fixture" "$tmp/smooth.ppm" jpeg_440.jpg --sampling 1x2
"$tmp/jpeg_fixture" "$tmp/smooth.pgm" jpeg_grey.jpg
"$tmp/jpeg_fixture" "$tmp/smooth.ppm" jpeg_prog_420.jpg --progressive --sampling 2x2
"$tmp/jpeg_fixture" "$tmp/smooth.ppm" jpeg_prog_444.jpg --progressive --sampling 1x1
"$tmp/jpeg_fixture" "$tmp/smooth.pgm" jpeg_prog_grey.jpg --progressive
"$tmp/jpeg_fixture" "$tmp/smooth.ppm" jpeg_restart_420.jpg --restart 1 --sampling 2x2

# GIF and PCX
$FF -i "$tmp/card.png" -vf "format=rgb24,split[a][b];[a]palettegen=reserve_transparent=0[p];[b][p]paletteuse=dither=none" gif_256.gif
$FF -i "$tmp/card.png" -vf "format=rgb24,split[a][b];[a]palettegen=reserve_transparent=0[p];[b][p]paletteuse=dither=none" \
    -pix_fmt pal8 pcx_pal8.pcx
$FF -i "$tmp/card.png" -pix_fmt rgb24 pcx_rgb24.pcx

for f in *.png *.webp *.jpg *.gif *.pcx; do
  $FF -i "$f" -frames:v 1 -f rawvideo -pix_fmt rgba -sws_flags accurate_rnd+full_chroma_int+bitexact "$f.rgba"
done
