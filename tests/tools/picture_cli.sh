#!/usr/bin/env bash
# Whole-program checks of kestool picture convert: pictures decoded as the player decodes them and
# written with its PNG writer give the pixels the ffmpeg command line decodes from the originals;
# refused pictures exit 1 with the reason; a picture written over another leaves that one whole
# when a full disk, a kill or an interrupt ends the write (also fontbake's); what a picture written
# over another keeps.
set -u
here=$(cd "$(dirname "$0")" && pwd)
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

# ---- a PNG written over a good one ----
# The picture goes to a new file beside OUT, which takes OUT's place only once it is written whole:
# a full disk, a kill and an interrupt each leave the old OUT as it was.
"$tool" picture convert "$data/png_rgb24.png" "$work/good.png" || { echo "FAIL: convert the good picture"; fail=1; }
ffmpeg -hide_banner -loglevel error -f rawvideo -pix_fmt rgb24 -s 256x256 -i <(head -c 196608 /dev/urandom) \
  -frames:v 1 "$work/noise.png" || { echo "FAIL: make noise.png"; fail=1; }
# On a full disk (a small tmpfs filled, in a mount namespace of its own): exit 1 with the system's
# reason, no new file left.
if [ "$(id -u)" = 0 ]; then ns="unshare -m"; else ns="unshare -rm"; fi
mkdir -p "$work/full"
# shellcheck disable=SC2016
$ns bash -c 'mount -t tmpfs -o size=64k kestool-full "$1/full" && cp "$1/good.png" "$1/full/out.png" &&
  { cat /dev/zero >"$1/full/filler" 2>/dev/null; :; } &&
  { "$2" picture convert "$1/noise.png" "$1/full/out.png"; echo "rc=$?"; } >"$1/full.out" 2>"$1/full.err"
  cmp -s "$1/good.png" "$1/full/out.png" && echo whole >>"$1/full.out"; ls -A "$1/full" >"$1/full.ls"' _ "$work" "$tool"
grep -qx "rc=1" "$work/full.out" || { echo "FAIL: full disk: want exit 1, got $(head -n 1 "$work/full.out")"; fail=1; }
grep -qx whole "$work/full.out" || { echo "FAIL: full disk: out.png is no longer the good picture"; fail=1; }
grep -q "No space left on device" "$work/full.err" ||
  { echo "FAIL: full disk: the system's reason is not said: $(cat "$work/full.err")"; fail=1; }
[ "$(tr '\n' ' ' <"$work/full.ls")" = "filler out.png " ] ||
  { echo "FAIL: full disk: left $(tr '\n' ' ' <"$work/full.ls")"; fail=1; }
# Ended as it begins to write the picture (gdb stops it where the PNG header is written): by a
# kill, the old picture stays; by an interrupt, a termination or a hang-up, the new file goes too
# and the tool ends by that signal.
for sig in SIGKILL SIGINT SIGTERM SIGHUP; do
  cp "$work/good.png" "$work/out.png"
  rm -f "$work/out.png.tmp-"*
  ASAN_OPTIONS=detect_leaks=0 gdb -q -batch -nx -ex 'handle all nostop noprint pass' -ex 'handle SIGINT nostop noprint pass' \
    -ex 'set breakpoint pending on' \
    -ex 'break png_write_info' -ex run -ex delete -ex "signal $sig" \
    --args "$tool" picture convert "$work/noise.png" "$work/out.png" >"$work/gdb.txt" 2>&1
  grep -q "terminated with signal $sig" "$work/gdb.txt" ||
    { echo "FAIL: $sig as it begins to write: the tool did not end by it: $(tail -n 3 "$work/gdb.txt")"; fail=1; }
  cmp -s "$work/good.png" "$work/out.png" || { echo "FAIL: $sig as it begins to write: out.png is no longer the good picture"; fail=1; }
  if [ "$sig" != SIGKILL ] && ls "$work/out.png.tmp-"* >/dev/null 2>&1; then
    echo "FAIL: $sig as it begins to write: left $(ls "$work"/out.png.tmp-*)"; fail=1
  fi
done

# fontbake, the build's font picture maker, writes with the same writer: an interrupt or a
# termination as it begins to write ends it by that signal, the new file gone and the old picture
# whole.
fontbake=$3
face=$4
for sig in SIGINT SIGTERM; do
  cp "$work/good.png" "$work/font.png"
  ASAN_OPTIONS=detect_leaks=0 gdb -q -batch -nx -ex 'handle all nostop noprint pass' -ex 'handle SIGINT nostop noprint pass' \
    -ex 'set breakpoint pending on' \
    -ex 'break png_write_info' -ex run -ex delete -ex "signal $sig" \
    --args "$fontbake" "$face" 18 11 22 AB "$work/font.png" >"$work/gdb.txt" 2>&1
  grep -q "terminated with signal $sig" "$work/gdb.txt" ||
    { echo "FAIL: fontbake, $sig as it begins to write: it did not end by it: $(tail -n 3 "$work/gdb.txt")"; fail=1; }
  cmp -s "$work/good.png" "$work/font.png" || { echo "FAIL: fontbake, $sig: font.png is no longer the old picture"; fail=1; }
  if ls "$work/font.png.tmp-"* >/dev/null 2>&1; then
    echo "FAIL: fontbake, $sig as it begins to write: left $(ls "$work"/font.png.tmp-*)"; fail=1
  fi
done

# What a picture written over another keeps (tests/tools/rewrite_checks.sh).
say_fail() { echo "FAIL: $*"; fail=1; }
source "$here/rewrite_checks.sh"
# The picture is read from the work folder: the checks run the command as another user too, who
# may not reach the source tree (a checkout below a folder of mode 0700).
cp "$data/png_rgb24.png" "$work/in.png"
check_rewrites picture png "$tool" picture convert "$work/in.png" @OUT@

[ $fail -eq 0 ] && echo "kestool picture: all checks passed"
exit $fail
