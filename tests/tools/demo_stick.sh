#!/usr/bin/env bash
# Whole-program check of the demo's controller settings (the start script's key handler): one
# scripted run of the player (no intro, 40 ms per main-loop pass, a fixed seed) with the test
# controller that the script's controller steps put in place; the dumped frames are read back
# region by region (tests/tools/ppm_probe.py):
# - the left stick walks Wren (to the right while it is held, and she stops once it is let go);
# - the right stick moves the cursor (10 px a pass at full tilt) from the sky onto the rope on the
#   crates, where the action text names it ("Use rope"), and the B button makes the left mouse
#   button's press and release.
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

# Wren starts at the quay steps (240, 600). The use verb is at (220, 678). From (640, 300) the right
# stick at full tilt left and down takes the cursor 10 px a pass: 29 passes down and 35 passes left
# bring it onto the rope on the crates (262 to 308, 572 to 604).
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
108 controller button b
112 quit
SCRIPT
KES_TEST_FRAME_MS=40 KES_TEST_SEED=9 KES_TEST_SCRIPT=$box/script.txt \
  demo_player work 240 "$box/out.txt" "$box/err.txt" "$player" -w -nv "$demo"
rc=$?
log="$data/messages.log"
check "the run ends by the script's quit with exit 0 (got $rc)" test "$rc" -eq 0
check "no error logged" bash -c "! grep -q 'Error' '$log'"
for f in walking stopped still sky hover; do check "$f.ppm dumped" test -s "$(f "$f")"; done
if [ $fail -ne 0 ]; then
  tail -n 30 "$log" "$box/err.txt" 2>/dev/null
  exit 1
fi
probe_start
feet() { wren_feet "$(f "$1")" 0 440 1280 640; }
count() { local n; read -r n _ < <(probe match "$(f "$1")" "$2" "$3" "$4" "$5" "$6"); echo "$n"; }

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
check "the right stick brings the cursor onto the rope: \"Use rope\" beside it ($n white pixels)" test "$n" -ge 150
check "the rope lies on the crates before the click ($(count hover 262 576 306 602 $rope))" \
  test "$(count hover 262 576 306 602 $rope)" -ge 100
# The B button: the start script turns it into the left mouse button's press and release. (Under
# the test hooks the player takes mouse buttons from the test script alone, so the click itself is
# not played here; the log shows that the key handler made both events.)
check "the B button presses the left mouse button" grep -q 'Demo: controller B, the left button down' "$log"
check "and releases it" grep -q 'Demo: controller B, the left button up' "$log"

[ $fail -eq 0 ] && echo "demo stick: all checks passed"
exit $fail
