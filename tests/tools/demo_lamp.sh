#!/usr/bin/env bash
# Whole-program checks of the demo's generated skeleton lamp: kestool reads its skeleton through
# its atlas and alone, the atlas packs both pictures, the beam turns with "shine", and the pictures
# the player loads per attachment have their sizes and colours.
set -u
tool=$1
lamp=$2
fail=0
export HOME=$(mktemp -d)
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
trap 'rm -rf "$HOME"' EXIT

# has OUTPUT LINE: the output holds exactly that line.
has() {
  if ! grep -qxF -- "$2" <<< "$1"; then echo "FAIL: missing line: $2"; echo "got:"; echo "$1"; fail=1; fi
}

out=$("$tool" skeleton --atlas-dump "$lamp/lamp.atlas" 2>/dev/null) || { echo "FAIL: atlas-dump rc=$?"; fail=1; }
has "$out" "region lamp-body 0 0 0 40 60 0 0.000000 0.000000 0.200000 0.937500 0 0 40 60 -1"
has "$out" "region lamp-beam 0 40 0 160 24 0 0.200000 0.000000 1.000000 0.375000 0 0 160 24 -1"

for atlas in "--atlas $lamp/lamp.atlas" ""; do
  # shellcheck disable=SC2086
  out=$("$tool" skeleton "$lamp/lamp.json" $atlas anim shine 0 2 loop 2>/dev/null) || {
    echo "FAIL: skeleton $atlas rc=$?"; echo "$out"; fail=1; }
  has "$out" "root 1.000000 0.000000 0.000000 1.000000 0.000000 0.000000"
  has "$out" "lamp 1.000000 0.000000 0.000000 1.000000 0.000000 30.000000"
  # Half a turn after 2 s: the beam points the other way.
  has "$out" "beam -1.000000 0.000000 0.000000 -1.000000 0.000000 36.000000"
  has "$out" "draworder beam body"
done

size() { ffprobe -v error -show_entries stream=width,height -of csv=p=0 "$1"; }
[ "$(size "$lamp/lamp-body.png")" = "40,60" ] || { echo "FAIL: lamp-body.png is $(size "$lamp/lamp-body.png")"; fail=1; }
[ "$(size "$lamp/lamp-beam.png")" = "160,24" ] || { echo "FAIL: lamp-beam.png is $(size "$lamp/lamp-beam.png")"; fail=1; }
[ "$(size "$lamp/lamp.png")" = "200,64" ] || { echo "FAIL: lamp.png is $(size "$lamp/lamp.png")"; fail=1; }
# The lamp window is yellow in the body's picture and in the atlas page.
pixel() {  # pixel FILE X Y -> "r g b a"
  ffmpeg -hide_banner -loglevel error -i "$1" -vf "crop=1:1:$2:$3" -f rawvideo -pix_fmt rgba - | od -An -tu1 | xargs
}
[ "$(pixel "$lamp/lamp-body.png" 20 20)" = "255 214 96 255" ] || { echo "FAIL: body window $(pixel "$lamp/lamp-body.png" 20 20)"; fail=1; }
[ "$(pixel "$lamp/lamp.png" 20 20)" = "255 214 96 255" ] || { echo "FAIL: page window $(pixel "$lamp/lamp.png" 20 20)"; fail=1; }
[ "$(pixel "$lamp/lamp.png" 100 40)" = "0 0 0 0" ] || { echo "FAIL: page gap $(pixel "$lamp/lamp.png" 100 40)"; fail=1; }
exit $fail
