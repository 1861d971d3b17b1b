#!/usr/bin/env bash
# Whole-program check of the lighthouse lamp's skeleton animation in the demo's Harbour, which
# the Harbour shows once the lamp is lit (the condition "Lamp lit"). So that the run need not play
# the story to its end, it runs a copy of the demo game whose condition holds from the start: the
# container's entries extracted with kestool, the project's "Lamp lit" set, packed again, beside
# links to the demo's folders of pictures. The player runs it (without its intro) with the
# scripted-run hooks and dumps two frames a second apart. In both the lamp's body stands on the
# lighthouse with its window colour, which the background does not have, and its beam lights
# pixels of the sky around the lamp that differ from the background picture; between the two
# frames the beam has turned, so those pixels differ. (demo_story.sh plays the story: the lamp
# dark at the start, lit after the lamp room.)
# Arguments: the player, the demo game, the Harbour's background picture and kestool.
set -u
player=$(realpath "$1")
demo=$(realpath "$2")
background=$(realpath "$3")
kestool=$(realpath "$4")
. "$(dirname "$0")/player_run.sh"
. "$(dirname "$0")/demo_session.sh"
fail=0
demo_box work games

# The lit copy: every entry as it is but the project, the container's last entry.
read -r _ entries < <("$kestool" container list "$demo" | head -n 1)
pack=()
for ((i = 0; i < entries; i++)); do
  "$kestool" container extract "$demo" "$i" >"$box/games/entry$i" || { echo "FAIL: entry $i not extracted"; exit 1; }
  pack+=("0:$box/games/entry$i")
done
project="$box/games/entry$((entries - 1))"
sed -i 's|<Condition name="Lamp lit" id="4" order="4" lastModified="0" ConditionIsVariable="T" ConditionValue="F"/>|<Condition name="Lamp lit" id="4" order="4" lastModified="0" ConditionIsVariable="T" ConditionValue="T"/>|' "$project"
check "the copy's project starts with the lamp lit" grep -q 'name="Lamp lit" [^>]*ConditionValue="T"' "$project"
"$kestool" container pack "$box/games/demo.kes" "${pack[@]}" >/dev/null
check "the lit copy is packed" test -s "$box/games/demo.kes"
for folder in "$(dirname "$demo")"/*/; do ln -s "$folder" "$box/games/$(basename "$folder")"; done
demo=$box/games/demo.kes

cat >"$box/script.txt" <<SCRIPT
# Frames are main-loop passes; the clock moves 20 ms with each.
10 dump frame-a.ppm
60 dump frame-b.ppm
61 quit
SCRIPT
KES_TEST_FRAME_MS=20 KES_TEST_SEED=7 KES_TEST_SCRIPT=$box/script.txt \
  demo_player work "$box/run.out" "$box/run.err" "$player" -w -nv "$demo"
rc=$?
log="$box/data/Kestrune/Kestrune Demo/messages.log"
check "the run ended by the script's quit with exit 0 (got $rc)" test "$rc" -eq 0
check "no error logged" bash -c "! grep -q 'Error' '$log'"
for f in frame-a frame-b; do check "$f.ppm dumped" test -s "$box/work/$f.ppm"; done
ffmpeg -hide_banner -loglevel error -i "$background" -f image2 -vcodec ppm "$box/background.ppm" ||
  { echo "FAIL: background not converted"; fail=1; }
[ $fail -eq 0 ] || { cat "$box/run.err" "$log" 2>/dev/null | tail -30; exit 1; }

# The lamp stands at (1030, 190): body from (1010, 130) to (1050, 190), its window 40 pixels above
# the position. The beam is looked for in the sky around it, outside the body and the tower.
python3 - "$box/background.ppm" "$box/work/frame-a.ppm" "$box/work/frame-b.ppm" <<'PY'
import sys

def read_ppm(path):
    data = open(path, "rb").read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[at + 1:]

def pixel(image, x, y):
    width, _, px = image
    i = (y * width + x) * 3
    return tuple(px[i:i + 3])

background, a, b = (read_ppm(p) for p in sys.argv[1:4])
fail = 0
for name, image in (("frame-a", a), ("frame-b", b)):
    if image[:2] != (1280, 720):
        print(f"FAIL: {name} is {image[0]}x{image[1]}, not 1280x720")
        sys.exit(1)
    window = pixel(image, 1030, 150)
    if window != (255, 214, 96):
        print(f"FAIL: {name}: the lamp window at (1030, 150) is {window}, not (255, 214, 96)")
        fail = 1

def beam(image):
    """Pixels of the sky around the lamp (within the beam's reach) that the background lacks."""
    lit = set()
    for y in range(0, 330):
        for x in range(850, 1211):
            if 1000 <= x < 1060 and y >= 130:
                continue  # the body and the tower
            if max(abs(p - q) for p, q in zip(pixel(image, x, y), pixel(background, x, y))) > 24:
                lit.add((x, y))
    return lit

lit_a, lit_b = beam(a), beam(b)
for name, lit in (("frame-a", lit_a), ("frame-b", lit_b)):
    if len(lit) < 500:
        print(f"FAIL: {name}: only {len(lit)} beam pixels around the lamp")
        fail = 1
moved = len(lit_a ^ lit_b)
if moved < 500:
    print(f"FAIL: the beam did not turn between the frames ({moved} pixels changed)")
    fail = 1
print(f"beam pixels: {len(lit_a)} and {len(lit_b)}, {moved} changed")
sys.exit(fail)
PY
check "the lamp stands on the lighthouse and its beam turns" test $? -eq 0

[ $fail -eq 0 ] && echo "demo lamp play: all checks passed"
exit $fail
