#!/usr/bin/env bash
# Whole-program check of the demo's controller settings (the start script's key handler): one
# scripted run of the player (no intro, 40 ms per main-loop pass, a fixed seed) with the test
# controller that the script's controller steps put in place; the dumped frames are read back
# region by region (tests/tools/ppm_probe.py):
# - the left stick walks Wren (to the right while it is held, and she stops once it is let go);
# - the right stick moves the cursor (10 px a pass at full tilt) from the sky onto the rope on the
#   crates, where the action text names it ("Use rope"), and the B button makes the left mouse
#   button's press and release there: Wren walks to the rope and takes it into her inventory.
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
data="$box/data/Kestrune/Kestrune Demo"
scarf=246,200,72,10
hair=92,58,40,10
rope=196,152,84,12
speech=255,210,80,24

# Wren starts at the quay steps (240, 600). The use verb is at (220, 678). From (640, 300) the right
# stick at full tilt left and down takes the cursor 10 px a pass: 29 passes down and 35 passes left
# bring it onto the rope on the crates (262 to 308, 572 to 604). B is pressed in one pass and let go
# two passes later (a click); Wren walks back from where the left stick took her and takes the rope.
cat >"$box/script.txt" <<SCRIPT
0 move 640 300
5 controller axis leftx 32767
35 dump walking.ppm
36 controller axis leftx 0
45 dump stopped.ppm
60 dump still.ppm
62 click 220 678
64 move 640 300
66 dump sky.ppm
68 controller axis rightx -32768
68 controller axis righty 32767
97 controller axis righty 0
103 controller axis rightx 0
106 dump hover.ppm
108 controller button b down
110 controller button b up
200 dump taken.ppm
204 quit
SCRIPT
KES_TEST_FRAME_MS=40 KES_TEST_SEED=9 KES_TEST_SCRIPT=$box/script.txt \
  demo_player work "$box/out.txt" "$box/err.txt" "$player" -w -nv "$demo"
rc=$?
log="$data/messages.log"
check "the run ends by the script's quit with exit 0 (got $rc)" test "$rc" -eq 0
check "no error logged" lacks 'Error' "$log"
for f in walking stopped still sky hover taken; do check "$f.ppm dumped" test -s "$(f "$f")"; done
if [ $fail -ne 0 ]; then
  tail -n 30 "$log" "$box/err.txt" 2>/dev/null
  exit 1
fi
probe_start
feet() { wren_feet "$(f "$1")" 0 440 1280 640; }
count() { region_count "$(f "$1")" "$2" "$3" "$4" "$5" "$6"; }

walking=$(feet walking)
stopped=$(feet stopped)
read -r wx wy <<<"$walking"
check "the left stick walks Wren to the right (her feet at $walking, from 240 600)" \
  test "$walking" != none -a "${wx:-0}" -ge 320
check "on the quay's line she started on (y $wy)" test "${wy:-0}" -ge 590 -a "${wy:-0}" -le 610
read -r sx _ <<<"$stopped"
check "with the stick let go she stops ($stopped, then $(feet still))" test "$stopped" = "$(feet still)"
check "she walked on while the stick was held ($walking, then $stopped)" test "${sx:-0}" -ge "${wx:-0}"

# The cursor over the rope: the action text "Use rope" stands beside it (white letters right of the
# rope), not over the sky where the cursor began.
n=$(count hover 300 570 420 610 255,255,255,20)
check "the right stick brings the cursor onto the rope: \"Use rope\" beside it ($n white pixels)" at_least "$n" 150
n=$(count hover 262 576 306 602 $rope)
check "the rope lies on the crates before the click ($n rope pixels)" at_least "$n" 100
n=$(count hover 660 658 730 712 $rope)
check "the inventory is empty before the click ($n rope pixels)" at_most "$n" 0
# The B button: the start script turns it into the left mouse button's press and release, which
# the player takes like the mouse's own: "Use" on the rope, so Wren takes it.
n=$(count taken 262 576 306 602 $rope)
check "the B button's click takes the rope from the crates ($n rope pixels)" at_most "$n" 5
n=$(count taken 660 658 730 712 $rope)
check "the rope is in the inventory's first slot ($n rope pixels)" at_least "$n" 200
n=$(count taken 0 470 700 520 $speech)
check "Wren says she takes the rope ($n lamp-yellow pixels)" at_least "$n" 300
messages=$(sed -n 's/.*Message: Demo: \(.*\) (kesLua\.cpp.*/\1/p' "$log" |
  grep -E '^(controller B|Wren has the rope)' | tr '\n' '|')
want='controller B, the left button down|controller B, the left button up|Wren has the rope|'
check "the log: B presses and releases the left button, then Wren has the rope (got '$messages')" \
  test "$messages" = "$want"
probe_stop

[ $fail -eq 0 ] && echo "demo stick: all checks passed"
exit $fail
