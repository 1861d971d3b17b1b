#!/usr/bin/env bash
# Whole-program checks of kestool picture convert: pictures decoded as the player decodes them and
# written with its PNG writer give the pixels the ffmpeg command line decodes from the originals;
# refused pictures exit 1 with the reason.
set -u
tool=$1
data=$2
fail=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pixels() { ffmpeg -hide_banner -loglevel error -i "$1" -f rawvideo -pix_fmt rgba - ; }
expect_same() {  # expect_same IN REFERENCE.rgba [extra args]
  local in=$1 ref=$2; shift 2
  if ! "$tool" picture convert "$in" "$work/out.png" "$@" 2>"$work/err"; then
    echo "FAIL: convert $in $*: $(cat "$work/err")"; fail=1; return
  fi
  if ! pixels "$work/out.png" | cmp -s - "$ref"; then echo "FAIL: $in $*: pixels differ from $ref"; fail=1; fi
}
expect_fail() {  # the command must exit 1 and say why on stderr
  local err rc
  err=$("$tool" picture convert "$@" 2>&1 >/dev/null); rc=$?
  if [ "$rc" -ne 1 ] || [ -z "$err" ]; then echo "FAIL: picture convert $* -> rc=$rc, stderr '$err'"; fail=1; fi
}

# Opaque pictures of every codec with a lossless reference.
for f in gif_256.gif pcx_pal8.pcx pcx_rgb24.pcx png_rgb24.png png_gray.png; do
  expect_same "$data/$f" "$data/$f.rgba"
done
# JPEG through libjpeg: a PNG of the right size.
"$tool" picture convert "$data/jpeg_420.jpg" "$work/jpeg.png" || { echo "FAIL: jpeg_420.jpg"; fail=1; }
[ "$(pixels "$work/jpeg.png" | wc -c)" -eq $((29 * 21 * 4)) ] || { echo "FAIL: jpeg_420.jpg size"; fail=1; }

# Container entries: the PNG stored with its header scrambled (flag 8), keyed by its name.
"$tool" container pack "$work/game.kes" --password pw "0x8:$data/png_rgb24.png" "0:$data/gif_256.gif" ||
  { echo "FAIL: container pack"; fail=1; }
expect_same "$work/game.kes:0" "$data/png_rgb24.png.rgba" --password pw --name png_rgb24.png
expect_same "$work/game.kes:1" "$data/gif_256.gif.rgba" --password pw --name frame.gif
expect_fail "$work/game.kes:1" "$work/x.png" --password pw            # a GIF is known by its name only
expect_fail "$work/game.kes:0" "$work/x.png" --password pw --name other.png  # wrong key: a damaged header
expect_fail "$work/game.kes:2" "$work/x.png" --password pw --name a.png
expect_fail "$work/nothing.kes:0" "$work/x.png"

# Refused pictures.
cp "$data/jpeg_420.jpg" "$work/photo.jpeg"
expect_fail "$work/photo.jpeg" "$work/x.png"
head -c 200 "$data/png_rgb24.png" > "$work/cut.png"
expect_fail "$work/cut.png" "$work/x.png"
expect_fail "$work/missing.png" "$work/x.png"
expect_fail "$data/gif_256.gif" "$work/no/such/dir/x.png"
expect_fail "$data/gif_256.gif"

[ $fail -eq 0 ] && echo "kestool picture: all checks passed"
exit $fail
