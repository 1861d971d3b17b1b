#!/usr/bin/env bash
# Whole-program check of what stands where in the demo's Harbour and Tavern: two scripted runs of
# the player (no intro, 40 ms per main-loop pass, a fixed seed), each in its own HOME and XDG
# folders, dump frames that are read back region by region (tests/tools/ppm_probe.py), and the
# start script's notes are read from the messages log:
# - with the look verb, the action text names the sea over the water alone: the roof over the
#   tavern's roof, the lighthouse over its tower and the rock it stands on, the gulls in small
#   letters (the action text's width tells which name it shows, tests/tools/text_width.py, and its
#   height whether it has the g's descender); with the walk verb it names the fishing boat (not the
#   sea behind it) and, in the Tavern, Odo;
# - looking at the lighthouse makes Wren say that it is dark (its lamp is not lit yet);
# - the sea spray shows over the water, behind the buildings: none of it over the tavern, the
#   lighthouse and the crane, nor up over the sky above the horizon, also once the view has
#   scrolled (a second run walks Wren to the quay's far end), where it goes along with the sea;
# - in the Tavern, "Use" on the lamp sends Wren beside Odo's table, right of it under the lamp and
#   facing it, not in front of Odo;
# - at the quay's far end (the second run) looking at the bollards and at the harbour wall has Wren
#   say a line of each (her lines told apart by their widths in her font, DejaVu Sans at 26 pixels);
# - the Tavern's vignette darkens its game area alone: the verb bar and the inventory along the
#   bottom keep the colours they have on the Harbour, while the Tavern's corners are darkened; and
#   the Tavern alone: F9 there loads the quick slot that F5 saved on the Harbour at the start, and
#   the Harbour comes back in its own colours;
# - F5's note stands at the top left shortly after F5 and still a little before three seconds have
#   passed (by the frame clock), and is gone a little after them; a savegame made after that does
#   not bring it back when it is loaded, and F9 shows its own note, not F5's, which goes as well.
# KES_KEEP_BOX=1 keeps the run's folder (frames, log) for a look.
# Arguments: the player and the demo game.
set -u
player=$(realpath "$1")
demo=$(realpath "$2")
here=$(dirname "$0")
. "$here/player_run.sh"
. "$here/demo_session.sh"
fail=0
demo_box
log="$box/data/Kestrune/Kestrune Demo/messages.log"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

# The inputs: the fishing boat at (320, 425); the verb bar's look icon at (80, 678); the tavern's
# roof at (100, 436), the tower at (1030, 470) over the sea's band and its rock at (980, 552), the
# water at (800, 480) and right of the tower at (1090, 480), the gulls at (640, 120). Between the
# places the mouse rests in the sky at (640, 40). A click on the verb bar's empty middle (500, 700)
# skips a line; the tavern door is at (100, 500), Odo at (800, 420), the verb bar's use icon at
# (220, 678) and the Tavern's lamp at (800, 150). The Tavern's state is saved in bookmark 1 once
# F5's note has gone, and loaded again before F9.
cat >"$box/script.txt" <<SCRIPT
0 move 320 425
1 key f5
2 dump walk-boat.ppm
4 click 80 678
6 move 100 436
8 dump roof.ppm
10 move 1030 470
12 dump tower.ppm
14 move 980 552
16 dump rock.ppm
18 move 800 480
20 dump water.ppm
22 move 1090 480
24 dump water-right.ppm
26 move 640 120
28 dump gulls.ppm
30 click 1030 470
32 move 640 40
46 dump look-dark.ppm
48 click 500 700
51 click 100 500
72 dump note-late.ppm
80 dump note-gone.ppm
82 save 1
86 move 800 420
88 dump walk-odo.ppm
90 click 220 678
92 move 800 150
95 click 800 150
97 move 640 40
210 click 500 700
211 move 640 40
213 dump tavern-lamp.ppm
215 load 1
221 dump reloaded.ppm
223 key f9
233 dump quickloaded.ppm
310 dump quickloaded-gone.ppm
312 quit
SCRIPT
frames="walk-boat roof tower rock water water-right gulls look-dark note-late note-gone walk-odo tavern-lamp reloaded
  quickloaded quickloaded-gone"
KES_TEST_FRAME_MS=40 KES_TEST_SEED=5 KES_TEST_SCRIPT=$box/script.txt \
  demo_player work "$box/out.txt" "$box/err.txt" "$player" -w -nv "$demo"
rc=$?
check "the run ends by the script's quit with exit 0 (got $rc)" test "$rc" -eq 0
for name in $frames; do check "$name.ppm dumped" test -s "$(f "$name")"; done
check "no error logged" lacks 'Error' "$log"

# The second run: the Harbour as it starts, three frames 400 ms apart once its spray has risen
# (the spray of the Harbour's sea starts as Wren enters it and is in full flow within a second and a
# half), then Wren walks to the quay's far end (1270, 600), and the view scrolls after her; three
# frames 400 ms apart once it stands. There she looks at the middle bollard (932, 552) and at the
# harbour wall (1250, 520) as the view shows them.
cat >"$box/far.txt" <<SCRIPT
0 move 640 40
40 dump near-a.ppm
50 dump near-b.ppm
60 dump near-c.ppm
62 click 1270 600
64 move 640 40
380 dump far-a.ppm
390 dump far-b.ppm
400 dump far-c.ppm
402 click 80 678
404 click 932 552
406 move 640 40
414 dump look-bollards.ppm
416 click 500 700
418 click 80 678
420 click 1250 520
422 move 640 40
430 dump look-wall.ppm
432 quit
SCRIPT
KES_TEST_FRAME_MS=40 KES_TEST_SEED=5 KES_TEST_SCRIPT=$box/far.txt \
  demo_player_alone far "$player" -w -nv "$demo"
rc=$?
check "the second run ends by the script's quit with exit 0 (got $rc)" test "$rc" -eq 0
for name in near-a near-b near-c far-a far-b far-c look-bollards look-wall; do
  check "$name.ppm dumped" test -s "$box/far/work/$name.ppm"
done
check "no error logged in the second run" lacks 'Error' "$(log_of far)"
if [ $fail -ne 0 ]; then
  tail -n 30 "$log" "$box/err.txt" 2>/dev/null
  exit 1
fi
probe_start

# The action text beside the cursor at (X, Y): light letters in a dark outline (the probe's
# "outlined"), from 8 px right of the cursor, or, where it would pass the right edge, up to 24 px
# left of it (the side with more of them: the tower's white edges count a little); its width is
# compared with the widths of the texts it may show in the action-text font (DejaVu Sans, 24
# pixels), those of "texts" unless the call names others: the nearest one, within 15 pixels (the
# drawn letters differ a little from the sum of their advances), is the one shown.
texts=("Look at" "Look at sea" "Look at lighthouse")
shows() {  # shows FRAME X Y "TEXT" [OTHER TEXT...]
  local n l r i d best=-1 bestd=100000 shown=("${texts[@]}") sizes m ml mr
  [ $# -gt 4 ] && shown=("${@:4}")
  mapfile -t sizes < <(python3 "$here/text_width.py" "$font" 24 "${shown[@]}")
  read -r n l _ r _ < <(probe outlined "$(f "$1")" $(($2 + 8)) $(($3 - 10)) $(($2 + 320)) $(($3 + 40)))
  read -r m ml _ mr _ < <(probe outlined "$(f "$1")" $(($2 - 320)) $(($3 - 10)) $(($2 - 24)) $(($3 + 40)))
  if [ "${m:-0}" -gt "${n:-0}" ] 2>/dev/null; then n=$m l=$ml r=$mr; fi
  if ! [ "${n:-0}" -ge 50 ] 2>/dev/null; then
    echo "  ($1: no action text, $n pixels)"
    return 1
  fi
  for i in "${!shown[@]}"; do
    d=$((r - l - sizes[i]))
    d=${d#-}
    [ "$d" -lt "$bestd" ] && bestd=$d best=$i
  done
  echo "  ($1: an action text $((r - l)) pixels wide, nearest \"${shown[$best]}\")"
  [ "${shown[$best]}" = "$4" ] && [ "$bestd" -le 15 ]
}
# descent FRAME X Y: how far the action text beside the cursor at (X, Y) reaches below its first
# letter (a capital standing on the line), from 18 px right of the cursor (left of that, birds of the
# gulls may fly): the descender of a letter such as a small g, 0 without one
descent() {
  local n l b m lb
  read -r n l _ _ b < <(probe outlined "$(f "$1")" $(($2 + 18)) $(($3 - 10)) $(($2 + 320)) $(($3 + 40)))
  [ "${n:-0}" -ge 50 ] 2>/dev/null || { echo 0; return; }
  read -r m _ _ _ lb < <(probe outlined "$(f "$1")" "$l" $(($3 - 10)) $((l + 12)) $(($3 + 40)))
  [ "${m:-0}" -ge 10 ] 2>/dev/null && echo $((b - lb)) || echo 0
}

# 1. The sea's area lies over the water alone; the lighthouse is a place of its own, and so is the
# tavern's roof.
check "over the tavern's roof the action text names the roof" shows roof 100 436 "Look at roof" "Look at"
check "over the tower it names the lighthouse" shows tower 1030 470 "Look at lighthouse"
check "over the rock under the tower it names the lighthouse" shows rock 980 552 "Look at lighthouse"
check "over the water it names the sea" shows water 800 480 "Look at sea"
check "over the water right of the tower it names the sea" shows water-right 1090 480 "Look at sea"
# The gulls' name in small letters: its g reaches below the line ("Look at Gulls" has no letter that
# does).
check "over the gulls it names them" shows gulls 640 120 "Look at gulls" "Look at"
d=$(descent gulls 640 120)
check "their name starts with a small g, which reaches below the line ($d pixels)" at_least "$d" 4
# The walk verb reaches the characters as the other verbs do.
check "with the walk verb the action text names the fishing boat, not the sea behind it" \
  shows walk-boat 320 425 "Walk to fishing boat" "Walk to sea"
check "and in the Tavern it names Odo" shows walk-odo 800 420 "Walk to Odo" "Walk to"

# 2. Looking at the lighthouse before its lamp is lit: Wren says that it is dark.
check "looking at the lighthouse, Wren finds it dark" grep -q 'Demo: Wren looks at the lighthouse, its lamp dark' "$log"
check "and says no line of the lit lamp" lacks 'Demo: Wren looks at the lighthouse, its lamp lit' "$log"
n=$(region_count "$(f look-dark)" 0 380 1280 560 255,210,80,30)
check "her line shows ($n lamp-yellow pixels)" at_least "$n" 300

# 3. The sea spray over the water, behind the buildings: in each Harbour frame the buildings
# standing in front of the sea show as they are drawn, without a speck of spray: the tavern's wall
# (tavern/door.png at (40, 430)), the lighthouse on its rock and the crane (as the Harbour's
# picture draws them; the view's scroll is read from the tower's red band), while the water around
# them holds spray that the picture lacks; and the sky above the horizon (y 400) holds no white
# speck of it, away from the fishing boat, the crane and the lighthouse, which stand up into it.
ffmpeg -hide_banner -loglevel error -i "$(dirname "$demo")/demo/harbour.png" -f image2 -vcodec ppm "$box/harbour.ppm" &&
  ffmpeg -hide_banner -loglevel error -i "$(dirname "$demo")/tavern/door.png" -f image2 -vcodec ppm "$box/door.ppm" ||
  { echo "FAIL: the Harbour's pictures not converted"; fail=1; }
python3 - "$box/harbour.ppm" "$box/door.ppm" "$box"/far/work/{near-a,near-b,near-c,far-a,far-b,far-c}.ppm <<'PY'
import sys

def read_ppm(path):
    data = open(path, "rb").read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    return int(fields[1]), int(fields[2]), data[at + 1:]

def pixel(image, x, y):
    width, _, px = image
    i = (y * width + x) * 3
    return tuple(px[i:i + 3])

def differs(p, q, tolerance):
    return max(abs(a - b) for a, b in zip(p, q)) > tolerance

harbour, door = read_ppm(sys.argv[1]), read_ppm(sys.argv[2])
# The buildings in front of the sea, x0, y0, x1, y1 on the Harbour, each with its picture and that
# picture's place; the lighthouse door (x 1016 to 1044, y 496 to 540) is an object of its own.
buildings = [("the tavern's wall", (40, 448, 156, 566), door, (40, 430)),
             ("the lighthouse", (1000, 140, 1060, 496), harbour, (0, 0)),
             ("the lighthouse", (1000, 496, 1016, 540), harbour, (0, 0)),
             ("the lighthouse", (1044, 496, 1060, 540), harbour, (0, 0)),
             ("the lighthouse's rock", (960, 540, 1120, 566), harbour, (0, 0)),
             ("the crane", (560, 372, 760, 382), harbour, (0, 0)),
             ("the crane", (600, 382, 612, 566), harbour, (0, 0))]
# The water between them, away from Wren at the quay steps and from the fishing boat at its
# mooring (330, 428).
water = [(200, 450, 590, 556), (620, 410, 950, 556), (1130, 410, 1850, 556)]
# The sky's band above the horizon, between the fishing boat, the crane and the lighthouse.
sky = [(0, 320, 250, 400), (430, 320, 540, 400), (780, 320, 980, 400), (1080, 320, 1920, 400)]
fail = 0
for path in sys.argv[3:]:
    frame = read_ppm(path)
    name = path.rsplit("/", 1)[-1]
    red = [x for x in range(1280) if pixel(frame, x, 260) == (170, 40, 40)]
    if not red:
        print(f"FAIL: {name}: the lighthouse's red band is not in the view")
        fail = 1
        continue
    scroll = 1000 - red[0]
    specks = {}
    for what, (x0, y0, x1, y1), picture, (px, py) in buildings:
        for y in range(y0, y1):
            for x in range(max(x0, scroll), min(x1, scroll + 1280)):
                if differs(pixel(frame, x - scroll, y), pixel(picture, x - px, y - py), 12):
                    specks[what] = specks.get(what, 0) + 1
    spray = sum(differs(pixel(frame, x - scroll, y), pixel(harbour, x, y), 24)
                for x0, y0, x1, y1 in water for y in range(y0, y1)
                for x in range(max(x0, scroll), min(x1, scroll + 1280)))
    # A white speck: every channel light, and far from the sky's dusk colours there.
    flown = [(x, y) for x0, y0, x1, y1 in sky for y in range(y0, y1)
             for x in range(max(x0, scroll), min(x1, scroll + 1280))
             if min(pixel(frame, x - scroll, y)) >= 150
             and differs(pixel(frame, x - scroll, y), pixel(harbour, x, y), 40)]
    print(f"{name}: the view scrolled by {scroll}; {spray} spray pixels over the water; "
          f"over the buildings: {specks or 'none'}; over the sky: {len(flown)}")
    if specks:
        print(f"FAIL: {name}: spray over {', '.join(specks)}")
        fail = 1
    if flown:
        print(f"FAIL: {name}: {len(flown)} spray pixels over the sky, the highest at y {min(y for _, y in flown)}")
        fail = 1
    if spray < 200:
        print(f"FAIL: {name}: only {spray} spray pixels over the water")
        fail = 1
sys.exit(fail)
PY
check "the sea spray shows over the water, behind the tavern, the lighthouse and the crane, below the sky" \
  test $? -eq 0
# The second run's view has scrolled: the lighthouse's red band (x 1000 on the Harbour) stands
# left of x 700 in the window.
read -r n l _ < <(probe match "$box/far/work/far-a.ppm" 0 250 1280 270 170,40,40,0)
check "the second run's view has scrolled after Wren (the tower's red band from x $l)" test "${l:-1000}" -le 700

# 4. "Use" on the Tavern's lamp: Wren stands on the floor right of Odo's table (its right leg at
# x 878), under the lamp, facing it (to the left), not in front of Odo (x 720 to 880).
scarf=246,200,72,10
hair=92,58,40,2  # close: the Tavern's planks are nearly the brown of her hair
at=$(wren_feet "$(f tavern-lamp)" 600 380 1280 600)
check "using the Tavern's lamp, Wren stands beside Odo's table ($at)" near "$at" 910 505 6
check "she faces the lamp, to her left ($(wren_facing "$(f tavern-lamp)" "$at"))" \
  test "$(wren_facing "$(f tavern-lamp)" "$at")" = left

# 5. At the quay's far end: the bollards and the harbour wall each have a line for the look verb.
lines=("Bollards for the boat's ropes. Nothing is tied to them yet." "The harbour wall. The quay ends here."
  "Nothing special about it.")
mapfile -t widths < <(python3 "$here/text_width.py" "$font" 26 "${lines[@]}")
f() { echo "$box/far/work/$1.ppm"; }  # line_said reads the second run's frames
check "looking at the bollards, Wren says what they are for" \
  line_said look-bollards "Bollards for the boat's ropes. Nothing is tied to them yet." 440 530 255,210,80,6
check "looking at the harbour wall, she says that the quay ends there" \
  line_said look-wall "The harbour wall. The quay ends here." 440 530 255,210,80,6
f() { echo "$box/work/$1.ppm"; }

# 6. The Tavern's vignette on its game area alone: the interfaces' strip (y 650 to 720, the verb bar
# with the walk verb and the empty inventory) is the same in the Tavern as on the Harbour of the
# second run, pixel for pixel, while the Tavern's planks at its top right corner (96 62 40 as drawn)
# are darkened.
read -r n < <(probe diff "$box/far/work/near-a.ppm" "$(f tavern-lamp)" 0 650 1280 720 0)
check "in the Tavern the verb bar and the inventory keep their colours ($n pixels differ from the Harbour's)" \
  test "${n:-1}" -eq 0
read -r n _ < <(probe match "$(f tavern-lamp)" 1250 50 1270 70 96,62,40,12)
check "the vignette still darkens the Tavern's corner ($n of 400 planks pixels as drawn)" test "${n:-1}" -eq 0
# F9 in the Tavern: the quick slot saved on the Harbour at the start; the Harbour's sky at its top
# right corner as the picture draws it (the same as at the second run's start), not darkened.
n=$(grep -c 'Savegame loaded' "$log")
check "F9 in the Tavern loads the quick slot saved on the Harbour, after bookmark 1 (got $n loads)" test "$n" -eq 2
read -r n < <(probe diff "$box/far/work/near-a.ppm" "$(f quickloaded)" 1180 0 1280 100 0)
check "back on the Harbour its corner has its own colours, without the vignette ($n pixels differ)" \
  test "${n:-1}" -eq 0

# 7. F5's note (pass 1) lasts three seconds, 75 passes of the frame clock: it stands at the top left
# shortly after F5 (pass 8) and at pass 72, 2.84 s after F5, and is gone at pass 80, 3.16 s after
# it. The Tavern's state saved at pass 82 (bookmark 1) brings no note back when it is loaded (pass
# 215); F9 then loads the quick slot, which F5 saved before its note came up, and only F9's own
# note stands there, until it too has had its three seconds (pass 310).
check "shortly after F5 its note stands at the top left" quick_note roof "Quick save done. F9 loads it."
check "it is still there 2.84 s after F5" quick_note note-late "Quick save done. F9 loads it."
check "it is gone 3.16 s after F5" quick_note note-gone
check "the savegame made after it ended brings no note back" quick_note reloaded
check "F9's note says that the quick save is loaded" quick_note quickloaded "Quick save loaded."
check "and it is gone too, 3.48 s after F9" quick_note quickloaded-gone

probe_stop
[ $fail -eq 0 ] && echo "demo places: all checks passed"
exit $fail
