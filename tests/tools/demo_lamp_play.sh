#!/usr/bin/env bash
# Whole-program check of the lighthouse lamp's skeleton animation in the demo's Harbour, which
# the Harbour shows once the lamp is lit (the condition "Lamp lit"). So that the run need not play
# the story to its end, it runs a copy of the demo game whose condition holds from the start: the
# container's entries extracted with kestool, the project's "Lamp lit" set, packed again, beside
# links to the demo's folders of pictures. The player runs it (without its intro) with the
# scripted-run hooks and dumps two frames two seconds apart. In both the lamp burns in the lamp room
# at the top of the lighthouse (its glass lit around a pale flame, a halo around it, nothing grey
# or dark of the lamp over the glass or the roof), and its beam lights pixels of the sky around the
# lamp that differ from the background picture; between the two frames the beam has turned, so
# those pixels differ. The beam turns as one sees a lighthouse's beam turn from the side, level over
# the sky: in neither frame, nor in a third one three quarters into its turn (where a beam turning
# in the picture's plane would point straight down), does it light the tower below the lamp room.
# Looking at the lighthouse then, Wren says
# that it burns. (demo_story.sh plays the story: the lamp dark at the start, lit after the lamp
# room.)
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
110 dump frame-b.ppm
150 dump frame-c.ppm
152 click 80 678
154 click 1030 470
156 move 640 40
170 dump look-lit.ppm
171 quit
SCRIPT
KES_TEST_FRAME_MS=20 KES_TEST_SEED=7 KES_TEST_SCRIPT=$box/script.txt \
  demo_player work "$box/run.out" "$box/run.err" "$player" -w -nv "$demo"
rc=$?
log="$box/data/Kestrune/Kestrune Demo/messages.log"
check "the run ended by the script's quit with exit 0 (got $rc)" test "$rc" -eq 0
check "no error logged" lacks 'Error' "$log"
for f in frame-a frame-b frame-c look-lit; do check "$f.ppm dumped" test -s "$box/work/$f.ppm"; done
ffmpeg -hide_banner -loglevel error -i "$background" -f image2 -vcodec ppm "$box/background.ppm" ||
  { echo "FAIL: background not converted"; fail=1; }
[ $fail -eq 0 ] || { cat "$box/run.err" "$log" 2>/dev/null | tail -30; exit 1; }

# The lamp stands at (1030, 190), the lamp room's floor: it burns in the middle of the lamp room's
# glass (x 1005 to 1055, y 150 to 190), and its halo glows around the lamp room up to 72 px to either
# side and 56 px above and below. Seen from across the harbour the top reads as a burning light:
# the whole glass is lit (lamp yellow around a pale flame), nothing of the lamp stands grey over the
# glass or dark above the roof (y 140), and the sky beside the glass is lighter than the picture's.
# The beam is looked for in the sky around it, outside the halo and the tower.
python3 - "$box/background.ppm" "$box/work/frame-a.ppm" "$box/work/frame-b.ppm" "$box/work/frame-c.ppm" <<'PY'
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

background, a, b, c = (read_ppm(p) for p in sys.argv[1:5])
fail = 0
for name, image in (("frame-a", a), ("frame-b", b)):
    if image[:2] != (1280, 720):
        print(f"FAIL: {name} is {image[0]}x{image[1]}, not 1280x720")
        sys.exit(1)
    glass = [pixel(image, x, y) for y in range(150, 190) for x in range(1005, 1055)]
    lit = sum(r >= 240 and g >= 195 for r, g, _ in glass)
    pale = sum(r >= 250 and g >= 235 and b >= 180 for r, g, b in glass)
    grey = sum(max(abs(p - q) for p, q in zip(pixel(image, x, y), (112, 120, 128))) <= 10
               for y in range(110, 200) for x in range(1000, 1060))
    darker = sum(pixel(image, x, y)[0] < pixel(background, x, y)[0] - 8 for y in range(110, 140) for x in range(990, 1070))

    def glow(x0, x1):
        d = [pixel(image, x, y)[0] - pixel(background, x, y)[0] for y in range(150, 190) for x in range(x0, x1)]
        return sum(d) / len(d)
    left, right = glow(990, 1000), glow(1060, 1070)
    print(f"{name}: {lit} lit and {pale} pale glass pixels, {grey} grey, {darker} dark above the roof, "
          f"the sky beside the glass {left:.1f} and {right:.1f} lighter")
    if lit != 2000:
        print(f"FAIL: {name}: only {lit} of the lamp room's 2000 glass pixels are lit")
        fail = 1
    if pale < 100:
        print(f"FAIL: {name}: {pale} pixels of a pale flame in the glass, not 100 or more")
        fail = 1
    if grey or darker:
        print(f"FAIL: {name}: the lamp shows grey over the lamp room ({grey}) or dark above its roof ({darker})")
        fail = 1
    if left < 12 or right < 12:
        print(f"FAIL: {name}: no halo beside the lamp room (the sky {left:.1f} and {right:.1f} lighter)")
        fail = 1

def beam(image):
    """Pixels of the sky around the lamp (within the beam's reach) that the background lacks."""
    lit = set()
    for y in range(0, 330):
        for x in range(850, 1211):
            if 958 <= x < 1102 and 114 <= y < 226 or 1000 <= x < 1060 and y >= 130:
                continue  # the halo and the tower
            if max(abs(p - q) for p, q in zip(pixel(image, x, y), pixel(background, x, y))) > 24:
                lit.add((x, y))
    return lit

lit_a, lit_b = beam(a), beam(b)
for name, lit in (("frame-a", lit_a), ("frame-b", lit_b)):
    if len(lit) < 250:
        print(f"FAIL: {name}: only {len(lit)} beam pixels around the lamp")
        fail = 1
moved = len(lit_a ^ lit_b)
if moved < 500:
    print(f"FAIL: the beam did not turn between the frames ({moved} pixels changed)")
    fail = 1
print(f"beam pixels: {len(lit_a)} and {len(lit_b)}, {moved} changed")
# The tower below the halo (x 1000 to 1060 from y 226 down to its door) as the picture draws it.
for name, image in (("frame-a", a), ("frame-b", b), ("frame-c", c)):
    over = sum(max(abs(p - q) for p, q in zip(pixel(image, x, y), pixel(background, x, y))) > 24
               for y in range(226, 490) for x in range(1000, 1060))
    print(f"{name}: {over} pixels of the tower below the lamp room lit")
    if over:
        print(f"FAIL: {name}: the beam lights the tower below the lamp room ({over} pixels)")
        fail = 1
sys.exit(fail)
PY
check "the lamp burns in the lighthouse's lamp room and its beam turns, level, off the tower" test $? -eq 0

# Looking at the lighthouse (the look verb at (80, 678), the tower at (1030, 470)) once its lamp is
# lit: Wren says that it burns, in her lamp-yellow font by the quay steps.
check "looking at the lit lighthouse, Wren finds it burning" \
  grep -q 'Demo: Wren looks at the lighthouse, its lamp lit' "$log"
check "and says no line of the dark lamp" lacks 'Demo: Wren looks at the lighthouse, its lamp dark' "$log"
read -r n _ < <(python3 "$(dirname "$0")/ppm_probe.py" match "$box/work/look-lit.ppm" 0 440 700 530 255,210,80,30)
check "her line shows ($n lamp-yellow pixels)" test "${n:-0}" -ge 300

[ $fail -eq 0 ] && echo "demo lamp play: all checks passed"
exit $fail
