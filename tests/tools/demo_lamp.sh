#!/usr/bin/env bash
# Whole-program checks of the demo's generated skeleton lamp: kestool reads its skeleton through
# its atlas and alone, the atlas packs its three pictures (the halo, the flame and the beam), the
# beam turns with "shine" around the lamp in the middle of the lamp room's glass (20 px above the
# position, drawn between the halo and the flame) as a beam turning round a lighthouse is seen from
# the side: level, to the right, then to the left, never down, and the pictures the player loads per
# attachment have their sizes and colours.
# The lamp's folder is read through a name with a space, as from a clone whose path holds one.
set -u
tool=$1
fail=0
export HOME=$(mktemp -d)
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
trap 'rm -rf "$HOME"' EXIT
lamp="$HOME/demo lamp"
ln -s "$(realpath "$2")" "$lamp"

# has OUTPUT LINE: the output holds exactly that line.
has() {
  if ! grep -qxF -- "$2" <<< "$1"; then echo "FAIL: missing line: $2"; echo "got:"; echo "$1"; fail=1; fi
}

out=$("$tool" skeleton --atlas-dump "$lamp/lamp.atlas" 2>/dev/null) || { echo "FAIL: atlas-dump rc=$?"; fail=1; }
has "$out" "region lamp-halo 0 0 0 144 112 0 0.000000 0.000000 0.418605 1.000000 0 0 144 112 -1"
has "$out" "region lamp-flame 0 144 0 40 32 0 0.418605 0.000000 0.534884 0.285714 0 0 40 32 -1"
has "$out" "region lamp-beam 0 184 0 160 24 0 0.534884 0.000000 1.000000 0.214286 0 0 160 24 -1"

for with in atlas alone; do
  if [ "$with" = atlas ]; then atlas=(--atlas "$lamp/lamp.atlas"); else atlas=(); fi
  out=$("$tool" skeleton "$lamp/lamp.json" "${atlas[@]}" anim shine 0 2 loop 2>/dev/null) || {
    echo "FAIL: skeleton ${atlas[*]} rc=$?"; echo "$out"; fail=1; }
  has "$out" "root 1.000000 0.000000 0.000000 1.000000 0.000000 0.000000"
  has "$out" "lamp 1.000000 0.000000 0.000000 1.000000 0.000000 20.000000"
  # Half a turn after 2 s: the beam points the other way, level.
  has "$out" "beam -1.000000 0.000000 0.000000 1.000000 0.000000 20.000000"
  has "$out" "draworder halo beam flame"
  # Three quarters after 3 s: it points at the onlooker, no longer than the lamp is wide (not down
  # across the tower).
  out=$("$tool" skeleton "$lamp/lamp.json" "${atlas[@]}" anim shine 0 3 loop 2>/dev/null)
  has "$out" "beam 0.000000 0.000000 0.000000 1.000000 0.000000 20.000000"
done

size() { ffprobe -v error -show_entries stream=width,height -of csv=p=0 "$1"; }
for want in "lamp-halo.png 144,112" "lamp-flame.png 40,32" "lamp-beam.png 160,24" "lamp.png 344,112"; do
  read -r name wanted <<<"$want"
  [ "$(size "$lamp/$name")" = "$wanted" ] || { echo "FAIL: $name is $(size "$lamp/$name")"; fail=1; }
done
# The flame is pale in its middle, in its picture and in the atlas page; the halo is a part-clear
# lamp yellow in its middle and clear in its corners.
pixel() {  # pixel FILE X Y -> "r g b a"
  ffmpeg -hide_banner -loglevel error -i "$1" -vf "crop=1:1:$2:$3" -f rawvideo -pix_fmt rgba - | od -An -tu1 | xargs
}
expect() {  # expect FILE X Y "R G B A"
  local got
  got=$(pixel "$lamp/$1" "$2" "$3")
  [ "$got" = "$4" ] || { echo "FAIL: $1 at ($2, $3) is $got, not $4"; fail=1; }
}
expect lamp-flame.png 20 16 "255 248 220 255"
expect lamp.png 164 16 "255 248 220 255"
expect lamp-halo.png 72 56 "255 214 96 166"
expect lamp-halo.png 0 0 "255 214 96 0"
expect lamp.png 170 60 "0 0 0 0"
exit $fail
