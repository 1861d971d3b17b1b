#!/usr/bin/env bash
# Whole-program checks of the demo game played as an adventure: the player runs the demo (without
# its intro) under the scripted-run hooks (KES_TEST_SCRIPT, KES_TEST_FRAME_MS, KES_TEST_SEED), each
# run in its own HOME and XDG folders, and regions of the dumped frames are read back:
# - the verb bar and the inventory are drawn along the bottom of the window, a clicked verb lights
#   up, the cursor changes with the verb, and the action text ("Look at crane") stands beside the
#   cursor over an object and not over the empty sky;
# - looking at the crane makes Wren say her line (in her lamp-yellow font);
# - using the rope on the crates takes it: it is gone from the crates and lies in the inventory's
#   first slot, and "Use" on it starts the "Use rope with ..." sentence;
# - the start script's key handler rings the bell and frightens the gulls, whose rise and return
#   its mainLoop handler follows, gives hints from what Wren has seen, and turns the music down.
# Arguments: the player and the demo game.
set -u
player=$(realpath "$1")
demo=$(realpath "$2")
. "$(dirname "$0")/player_run.sh"
. "$(dirname "$0")/demo_session.sh"
fail=0
demo_box
run() {  # run NAME: the player with the script $box/NAME.txt in its own folders; its exit status
  local name=$1
  KES_TEST_FRAME_MS=20 KES_TEST_SEED=7 KES_TEST_SCRIPT=$box/$name.txt \
    demo_player_alone "$name" "$player" -w -nv "$demo"
  local rc=$?
  check "$name: the run ended by the script's quit with exit 0 (got $rc)" test "$rc" -eq 0
  check "$name: no error logged" lacks 'Error' "$(log_of "$name")"
}
# frame NAME FILE: the dumped frame's path
frame() { echo "$box/$1/work/$2.ppm"; }
# pixel FILE X Y: "R G B" of a dumped frame (binary PPM of 1280 x 720, 16 header bytes)
pixel() {
  od -An -tu1 -j $(( 16 + ($3 * 1280 + $2) * 3 )) -N3 "$1" | tr -s ' ' | sed 's/^ //;s/ $//'
}
# count FILE X0 Y0 X1 Y1 KIND: how many pixels of the region [X0,X1) x [Y0,Y1) are of a kind:
# white (the action text's letters), yellow (lamp yellow: Wren's speech), rope, gull
count() {
  python3 - "$@" <<'PY'
import sys
path, x0, y0, x1, y1, kind = sys.argv[1], *map(int, sys.argv[2:6]), sys.argv[6]
data = open(path, "rb").read()
assert data.startswith(b"P6\n1280 720\n255\n"), "not a 1280 x 720 frame"
kinds = {
    "white": lambda r, g, b: r >= 235 and g >= 235 and b >= 235,
    "yellow": lambda r, g, b: r >= 235 and 190 <= g <= 230 and b <= 120,
    "rope": lambda r, g, b: abs(r - 196) <= 12 and abs(g - 152) <= 12 and abs(b - 84) <= 12,
    "gull": lambda r, g, b: r >= 200 and g >= 200 and b >= 200,
}
test = kinds[kind]
n = 0
for y in range(y0, y1):
    row = 16 + y * 1280 * 3
    for x in range(x0, x1):
        i = row + x * 3
        n += test(data[i], data[i + 1], data[i + 2])
print(n)
PY
}
LAMP="255 210 80" GREY="150 150 158" DARK="20 24 56"

# ---- the verb bar, the inventory, the cursor and the action text ----
# The look icon's iris is at (88, 685); the cursors are 32 x 32 around the mouse: 8 px above it the
# walk cursor (a cross) is drawn in its colour, the look cursor (an eye) in its dark outline. The
# action text starts 16 px right of the mouse.
cat >"$box/verbs.txt" <<SCRIPT
5 move 500 250
8 dump sky.ppm
10 click 80 678
14 move 650 377
18 dump look.ppm
20 move 500 250
22 dump looksky.ppm
24 click 650 377
44 dump says.ppm
50 click 500 700
56 dump skipped.ppm
58 quit
SCRIPT
run verbs
f() { frame verbs "$1"; }
if [ -s "$(f skipped)" ]; then
  check "the verb bar's top edge is lamp yellow" test "$(pixel "$(f sky)" 600 651)" = "$LAMP"
  check "the verb bar is dusk blue" test "$(pixel "$(f sky)" 500 700)" = "28 34 80"
  check "an inventory slot's frame is harbour grey" test "$(pixel "$(f sky)" 660 660)" = "110 110 115"
  check "an empty inventory slot is dusk blue" test "$(pixel "$(f sky)" 695 685)" = "44 54 110"
  check "the look verb starts grey" test "$(pixel "$(f sky)" 88 685)" = "$GREY"
  check "the look verb lights up once clicked" test "$(pixel "$(f look)" 88 685)" = "$LAMP"
  check "the walk cursor (grey over the sky)" test "$(pixel "$(f sky)" 500 242)" = "$GREY"
  check "the look cursor once look is clicked" test "$(pixel "$(f looksky)" 500 242)" = "$DARK"
  n=$(count "$(f sky)" 516 245 600 280 white)
  check "the action text \"Walk to\" beside the cursor ($n white pixels)" at_least "$n" 150
  n=$(count "$(f looksky)" 516 245 600 280 white)
  check "the action text \"Look at\" beside the cursor ($n white pixels)" at_least "$n" 150
  # Over the sky the action text names no object: nothing right of "Look at".
  n=$(count "$(f looksky)" 620 245 680 280 white)
  check "no object's name over the sky ($n white pixels)" at_most "$n" 5
  # Looking at the crane: the action text names it, Wren says her line in lamp yellow, a click
  # ends the line and the verb goes back to walking.
  n=$(count "$(f look)" 666 372 840 404 white)
  check "the action text beside the cursor over the crane ($n white pixels)" at_least "$n" 300
  n=$(count "$(f look)" 770 372 830 404 white)
  check "the crane's name in the action text ($n white pixels)" at_least "$n" 50
  n=$(count "$(f look)" 0 470 700 520 yellow)
  check "Wren is silent before the crane is looked at ($n)" at_most "$n" 10
  n=$(count "$(f says)" 0 470 700 520 yellow)
  check "looking at the crane makes Wren speak ($n lamp-yellow pixels)" at_least "$n" 500
  n=$(count "$(f skipped)" 0 470 700 520 yellow)
  check "a click ends Wren's line ($n)" at_most "$n" 10
  check "the verb goes back to walking after the action" test "$(pixel "$(f skipped)" 88 685)" = "$GREY"
else
  check "verbs: all frames dumped" false
fi

# ---- taking the rope from the crates ----
# "Use" on the rope: Wren walks to it (round behind the top crate, about 180 px at 160 px/s), takes
# it into her inventory (the first slot) and says so; the rope is gone from the crates. "Use" on
# the rope in the inventory starts the sentence "Use rope with", which the crane under the cursor
# completes; "Look" on the rope in the inventory has Wren describe it.
cat >"$box/rope.txt" <<SCRIPT
5 click 220 678
8 move 285 590
10 dump before.ppm
12 click 285 590
80 dump taken.ppm
84 click 500 700
88 click 220 678
92 click 695 685
96 move 650 377
100 dump usewith.ppm
102 click 80 678
106 click 695 685
120 dump lookitem.ppm
122 quit
SCRIPT
run rope
f() { frame rope "$1"; }
if [ -s "$(f usewith)" ]; then
  n=$(count "$(f before)" 262 576 306 602 rope)
  check "the rope lies on the crates ($n rope pixels)" at_least "$n" 100
  n=$(count "$(f before)" 660 658 730 712 rope)
  check "the inventory starts empty ($n rope pixels)" at_most "$n" 0
  n=$(count "$(f taken)" 262 576 306 602 rope)
  check "the rope is gone from the crates ($n rope pixels)" at_most "$n" 5
  n=$(count "$(f taken)" 660 658 730 712 rope)
  check "the rope is in the inventory's first slot ($n rope pixels)" at_least "$n" 200
  n=$(count "$(f taken)" 0 470 700 520 yellow)
  check "Wren says she takes the rope ($n lamp-yellow pixels)" at_least "$n" 300
  check "the use verb is lit for the rope" test "$(pixel "$(f usewith)" 210 700)" = "$LAMP"
  # "Use rope with crane" reaches well past where "Look at crane" ends (x 830).
  n=$(count "$(f usewith)" 850 372 900 404 white)
  check "the action text reads \"Use rope with crane\" ($n white pixels past x 850)" at_least "$n" 60
  n=$(count "$(f usewith)" 0 470 700 520 yellow)
  check "Wren is silent while the sentence is built ($n)" at_most "$n" 10
  n=$(count "$(f lookitem)" 0 470 700 520 yellow)
  check "looking at the rope in the inventory makes Wren speak ($n lamp-yellow pixels)" at_least "$n" 300
else
  check "rope: all frames dumped" false
fi

# ---- the start script ----
# Its key handler rings the bell (B; a tween of the "Gulls" object's offset lifts them 40 px and
# the mainLoop handler lets them settle again), gives a hint from where the story stands (H: first the goal,
# then Odo, who has the key) and turns the music down (M); each step is logged.
cat >"$box/script.txt" <<SCRIPT
5 move 500 250
8 dump calm.ppm
10 key b
30 dump fright.ppm
100 dump settled.ppm
106 key h
124 dump hint.ppm
126 click 500 700
140 key h
150 click 500 700
155 key m
160 quit
SCRIPT
run script
f() { frame script "$1"; }
log=$(log_of script)
if [ -s "$(f settled)" ]; then
  # The gulls fly at y 88 to 152; frightened, they are drawn 40 px higher.
  n=$(count "$(f calm)" 560 40 720 80 gull)
  check "the gulls start low ($n gull pixels above y 80)" at_most "$n" 0
  n=$(count "$(f fright)" 560 40 720 80 gull)
  check "the bell frightens the gulls upwards ($n gull pixels above y 80)" at_least "$n" 30
  n=$(count "$(f settled)" 560 40 720 80 gull)
  check "the gulls settle again ($n gull pixels above y 80)" at_most "$n" 0
  n=$(count "$(f hint)" 0 470 700 520 yellow)
  check "the hint makes Wren speak ($n lamp-yellow pixels)" at_least "$n" 300
else
  check "script: all frames dumped" false
fi
messages=$(sed -n 's/.*Message: Demo: \(.*\) (kesLua\.cpp.*/\1/p' "$log" | tr '\n' '|')
want='start script ran|the bell rings (1)|hint Think of the goal|hint Think of Odo|music volume 40|volumes music 40, effects 100, speech 100|'
check "the start script's handlers ran in order (got '$messages')" test "$messages" = "$want"

[ $fail -eq 0 ] && echo "demo adventure: all checks passed"
exit $fail
