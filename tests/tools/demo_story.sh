#!/usr/bin/env bash
# Whole-program check that the demo's story holds together as a player sees it: one scripted run of
# the player (no intro, 40 ms per main-loop pass, a fixed seed, videos on) in its own HOME and XDG
# folders plays from the start to the ending and back down to the Harbour; the dumped frames are
# read back region by region (tests/tools/ppm_probe.py):
# - the first frame: Wren stands on the quay (her feet on quay grey, beside the crates, not on
#   them); the lighthouse's lamp room is dark, and no lamp and no beam stand on it (nothing there
#   moves in half a second); the fishing boat lies out on the sea;
# - in the lamp room the lamp is the same brass lantern dark and lit (its outline as wide and as
#   tall), its glass glowing once lit;
# - the ending cut-scene (stepped by the frame clock, a picture a pass, so that the pass of its
#   last picture follows from the count the log tells) ends on the words "The End": its last
#   presented picture holds two words in lamp yellow over the sky, as wide as "The" and "End" in
#   the bold DejaVu Sans that make_ending.sh writes them with;
# - after the ending (the run saves and loads a bookmark, which leaves the menu) Wren walks down
#   the stairs to the Harbour: the lamp room at the tower's top is lit, the lamp burns in it, its
#   beam turns; she walks to the quay's right end, where the view shows the sea beyond the
#   lighthouse with no second boat on it.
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

# Colours of the demo's pictures (make_pictures.py, make_lighthouse_pictures.py,
# make_wren_frames.py, make_boat_model.py, games/demo/skeleton, make_ending.sh).
scarf=246,200,72,10       # Wren's scarf (wren_feet)
GREY=110,110,115,4        # the quay
GLASS=70,80,100,6         # dark glass: the lamp room at the tower's top, the lamp in the lamp room
LAMP=255,210,80,6         # lamp yellow: the lit lamp room at the tower's top
FLAME=255,248,220,12      # the pale flame of the skeleton lamp
HULL=170,50,40,40         # the fishing boat's red hull (the model, toon-shaded)
PAINTED_HULL=70,45,40,12  # the hull and sail of a boat painted on the background
PAINTED_SAIL=220,200,170,12
BRASS=200,164,64,30       # the lamp's brass, as drawn and under the lamp room's warm glow
BRASS_GLOW=240,205,64,20
LIT_GLASS=255,210,80,12   # the lit lamp's glass, as drawn and under the glow
LIT_GLASS_GLOW=255,245,80,12
TITLE=255,210,80,40       # "The End" in lamp yellow, through the clip's encoding
STAIRWELL=22,20,30,6      # the dark stairwell behind the open lighthouse door

# The inputs: the verb bar's use icon at (220, 678), its talk icon at (360, 685), its empty middle
# at (500, 700) (a click there skips a line and walks no one); the inventory's slots at x 695, 781
# and 867 (y 685), which hold the items in the game's order of items (rope, key, lamp oil, wick; the
# key stays in the lighthouse door's lock); the tavern door at (100, 500); Odo's head at (800, 420), the dialog's first line ("I need the
# lighthouse key.") at (500, 164), the barrel at (1040, 430) and the doorway at (100, 350) in the
# Tavern; the rope at (285, 590) and the lighthouse door at (1030, 518) on the Harbour (the view at
# its left edge); the lamp at (640, 400) and the stairs at (150, 595) in the lamp room; the quay's
# right end at (1270, 600). Wren walks about 6 px a pass. The cut-scene takes the main loop from
# pass CLIP, one picture a pass; its last pictures are dumped, the log tells which was the last.
CLIP=859
cat >"$box/script.txt" <<SCRIPT
3 move 640 300
4 dump start.ppm
16 dump start-b.ppm
17 move 100 500
18 click 100 500
40 click 360 685
42 move 800 420
45 click 800 420
126 click 500 700
136 click 500 700
142 move 500 164
146 click 500 164
150 click 500 700
160 click 500 700
190 click 220 678
192 click 1040 430
194 move 640 300
267 click 500 700
270 click 100 350
272 move 640 300
442 click 220 678
444 click 285 590
446 move 640 300
497 click 500 700
500 click 220 678
502 click 867 685
504 click 695 685
506 move 640 300
512 click 500 700
515 click 220 678
517 click 695 685
519 click 1030 518
521 move 640 300
660 click 500 700
715 click 500 700
755 dump top.ppm
757 click 220 678
759 click 695 685
761 click 640 400
763 move 640 250
817 click 500 700
855 dump lit.ppm
857 click 500 700
$((CLIP + 146)) dump last-146.ppm
$((CLIP + 147)) dump last-147.ppm
$((CLIP + 148)) dump last-148.ppm
$((CLIP + 149)) dump last-149.ppm
$((CLIP + 150)) dump last-150.ppm
$((CLIP + 200)) save 5
$((CLIP + 202)) load 5
$((CLIP + 206)) move 640 250
$((CLIP + 210)) dump reloaded.ppm
$((CLIP + 212)) click 150 595
$((CLIP + 214)) move 640 250
$((CLIP + 300)) dump harbour.ppm
$((CLIP + 350)) dump harbour-b.ppm
$((CLIP + 352)) click 1270 600
$((CLIP + 354)) move 640 250
$((CLIP + 525)) dump east.ppm
$((CLIP + 527)) quit
SCRIPT
frames="start start-b top lit reloaded harbour harbour-b east"
# Videos stay on for the ending; the intro is switched off in the game's config.ini.
mkdir -p "$box/data/Kestrune/Kestrune Demo"
printf 'Intro = No\n' >"$box/data/Kestrune/Kestrune Demo/config.ini"
KES_TEST_FRAME_MS=40 KES_TEST_SEED=11 KES_TEST_SCRIPT=$box/script.txt \
  demo_player work "$box/out.txt" "$box/err.txt" "$player" -w "$demo"
rc=$?
echo "the player ran for ${SECONDS}s"
log="$box/data/Kestrune/Kestrune Demo/messages.log"
check "the run ends by the script's quit with exit 0 (got $rc)" test "$rc" -eq 0
for f in $frames; do check "$f.ppm dumped" test -s "$(f "$f")"; done
check "no error logged" lacks 'Error' "$log"
if [ $fail -ne 0 ]; then
  tail -n 30 "$log" "$box/err.txt" 2>/dev/null
  exit 1
fi

probe_start
count() { region_count "$(f "$1")" "${@:2}"; }  # count FRAME X0 Y0 X1 Y1 COLOUR...
logged() { test "$(grep -c "$1" "$log")" -eq "$2"; }  # logged TEXT TIMES

# 1. The start: Wren on the quay grey beside the crates (x 180 to 298, y 540 to 658), the
# lighthouse's lamp room (x 1005 to 1055, y 150 to 190) dark, and around it (the beam's reach of
# 160 pixels) nothing that moves; the fishing boat out on the sea at its mooring (330, 428).
feet=$(wren_feet "$(f start)" 130 440 1280 650)
read -r x y <<<"$feet"
check "start: Wren is drawn on the Harbour (her feet at $feet)" test "$x" != none
if [ "$x" != none ]; then
  n=$(count start $((x - 4)) $((y + 1)) $((x + 5)) $((y + 4)) "$GREY")
  check "start: her feet stand on quay grey ($n of 27 pixels under them)" test "$n" -eq 27
fi
n=$(count start 1005 150 1055 190 "$GLASS")
check "start: the lamp room at the tower's top is dark ($n of 2000 dark-glass pixels)" test "$n" -eq 2000
n=$(count start 850 0 1211 330 "$LAMP")
check "start: nothing lamp-yellow around the tower's top ($n pixels)" at_most "$n" 0
n=$(count start 990 120 1070 200 "$FLAME")
check "start: no lamp burns on the tower ($n pixels of the skeleton lamp's flame)" at_most "$n" 0
read -r n < <(probe diff "$(f start)" "$(f start-b)" 850 0 1211 330)
check "start: no beam turns around the tower's top ($n pixels change in half a second)" at_most "$n" 0
n=$(count start 280 380 390 450 "$HULL")
check "start: the fishing boat lies at its mooring ($n red hull pixels)" at_least "$n" 300

# 2. The lamp room: the lamp's outline (its brass, and once lit its glowing glass) above the red
# band behind its foot (y 430), dark and lit.
read -r n l t r b < <(probe match "$(f top)" 560 300 720 430 "$BRASS" "$BRASS_GLOW" "$LIT_GLASS" "$LIT_GLASS_GLOW")
dark="$((r - l)) x $((b - t))"
read -r m l t r b < <(probe match "$(f lit)" 560 300 720 430 "$BRASS" "$BRASS_GLOW" "$LIT_GLASS" "$LIT_GLASS_GLOW")
lit="$((r - l)) x $((b - t))"
check "lamp room: the dark lamp is the brass lantern ($dark, $n pixels)" test "$dark" = "68 x 80"
check "lamp room: the lit lamp has the dark one's size ($lit, $m pixels)" test "$lit" = "$dark"
n=$(count lit 616 364 664 430 "$LIT_GLASS" "$LIT_GLASS_GLOW")
check "lamp room: the lit lamp's glass glows ($n lamp-yellow pixels)" at_least "$n" 2000
check "lamp room: the lamp is lit once" logged 'Demo: the lamp is lit' 1

# 3. The ending's last picture: "The End" over the sky.
clip=$(sed -n 's/.*Test hook: from pass \([0-9]*\): a cut-scene video takes the pass.*/\1/p' "$log" | head -n 1)
check "ending: the cut-scene takes the main loop from pass $CLIP (got $clip)" test "$clip" = "$CLIP"
shown=$(sed -n "s/.*Movie '.*ending\.mkv' closed: \([0-9]*\) pictures presented.*/\1/p" "$log" | head -n 1)
check "ending: it presents 150 pictures (one more while its sound ends; got $shown)" \
  test "${shown:-0}" -ge 150 -a "${shown:-0}" -le 151
last="last-$((${shown:-0} - 1))"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
read -r w_the w_end < <(python3 "$here/text_width.py" "$font" 128 "The" "End" | tr '\n' ' ')
words=$(python3 - "$(f "$last")" 200 160 1080 400 "$TITLE" <<'PY'
# The words of the lamp-yellow text in the region: runs of columns that hold its pixels, split
# where 24 or more columns hold none; "LEFT-RIGHT" of each, and the text's height.
import sys
path, x0, y0, x1, y1 = sys.argv[1], *map(int, sys.argv[2:6])
rgb, tol = [int(v) for v in sys.argv[6].split(",")[:3]], int(sys.argv[6].split(",")[3])
data = open(path, "rb").read()
head = data.split(b"\n", 3)
width = int(head[1].split()[0])
px = head[3]
columns, rows = set(), set()
for y in range(y0, y1):
    for x in range(x0, x1):
        p = px[(y * width + x) * 3:(y * width + x) * 3 + 3]
        if all(abs(p[i] - rgb[i]) <= tol for i in range(3)):
            columns.add(x)
            rows.add(y)
words, start, last = [], None, None
for x in sorted(columns):
    if start is None:
        start = x
    elif x - last > 24:
        words.append((start, last + 1))
        start = x
    last = x
if start is not None:
    words.append((start, last + 1))
print(" ".join("%d-%d" % w for w in words), (max(rows) - min(rows) + 1) if rows else 0)
PY
)
echo "ending: the last picture ($last.ppm): words $words"
check "ending: its last picture reads \"The End\": two words as wide as \"The\" ($w_the) and \"End\" ($w_end), as tall as the letters ($words)" \
  awk -v words="$words" -v the="$w_the" -v end="$w_end" 'BEGIN {
    n = split(words, part, " ")
    if (n != 3) exit 1
    split(part[1], a, "-"); split(part[2], b, "-")
    w1 = a[2] - a[1]; w2 = b[2] - b[1]; h = part[3]
    exit !(w1 >= 0.85 * the && w1 <= 1.02 * the && w2 >= 0.85 * end && w2 <= 1.02 * end && h >= 80 && h <= 110)
  }'

# 4. Back on the Harbour after the ending: the view stands where Wren came down the stairs (the
# open door's stairwell, x 1019 to 1041 in the scene, tells how far it has scrolled); the lamp room
# at the tower's top is lit, the skeleton lamp burns in it and its beam turns.
check "back: the bookmark saved after the ending loads" logged 'Test hook: loaded slot 5' 1
read -r n l _ < <(probe match "$(f harbour)" 0 499 1280 540 "$STAIRWELL")
check "back: Wren is down on the Harbour, at the open lighthouse door ($n stairwell pixels)" at_least "$n" 500
s=$((1019 - ${l:-0}))
n=$(count harbour $((1005 - s)) 150 $((1055 - s)) 190 "$LAMP")
check "back: the lamp room at the tower's top is lit ($n lamp-yellow pixels beside the lamp; the view scrolled by $s)" at_least "$n" 200
n=$(count harbour $((1005 - s)) 150 $((1055 - s)) 190 "$GLASS")
check "back: none of its glass is dark ($n pixels)" at_most "$n" 0
n=$(count harbour $((1005 - s)) 150 $((1055 - s)) 190 "$FLAME")
check "back: the lamp burns in it ($n pixels of the skeleton lamp's pale flame)" at_least "$n" 80
read -r n < <(probe diff "$(f harbour)" "$(f harbour-b)" $((850 - s)) 0 $((1211 - s)) 330)
check "back: its beam turns around the tower's top ($n pixels change in two seconds, half its turn)" at_least "$n" 500

# 5. The quay's right end: the view at the Harbour's right edge (640 px on) shows the open sea
# beyond the lighthouse; the one fishing boat lies at its mooring, out of this view, and no
# other boat is painted on the sea.
n=$(count east 0 340 1280 460 "$PAINTED_HULL" "$PAINTED_SAIL")
check "east: no second boat on the sea ($n pixels of a painted boat's hull and sail)" at_most "$n" 0
n=$(count east 0 498 1220 560 "$STAIRWELL")
check "east: the view stands at the Harbour's right edge (the open door at its left, $n pixels)" at_least "$n" 500

probe_stop
[ $fail -eq 0 ] && echo "demo story: all checks passed"
exit $fail
