#!/usr/bin/env bash
# Whole-program check of what stands where on the demo's Harbour: one scripted run of the player
# (no intro, 40 ms per main-loop pass, a fixed seed) in its own HOME and XDG folders dumps frames
# that are read back region by region (tests/tools/ppm_probe.py), and the start script's notes are
# read from the messages log:
# - with the look verb, the action text names the sea over the water alone: nothing over the
#   tavern's roof, the lighthouse over its tower and the rock it stands on (the action text's width
#   tells which name it shows, tests/tools/text_width.py);
# - looking at the lighthouse makes Wren say that it is dark (its lamp is not lit yet);
# - in the Tavern, "Use" on the lamp sends Wren beside Odo's table, right of it under the lamp and
#   facing it, not in front of Odo.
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

# The inputs: the verb bar's look icon at (80, 678); the tavern's roof at (100, 436), the tower at
# (1030, 470) over the sea's band and its rock at (980, 552), the water at (800, 480) and right of
# the tower at (1090, 480). Between the places the mouse rests in the sky at (640, 40). A click on
# the verb bar's empty middle (500, 700) skips a line; the tavern door is at (100, 500), the verb
# bar's use icon at (220, 678) and the Tavern's lamp at (800, 150).
cat >"$box/script.txt" <<SCRIPT
0 move 640 40
2 click 80 678
4 move 100 436
6 dump roof.ppm
8 move 1030 470
10 dump tower.ppm
12 move 980 552
14 dump rock.ppm
16 move 800 480
18 dump water.ppm
20 move 1090 480
22 dump water-right.ppm
24 click 1030 470
26 move 640 40
40 dump look-dark.ppm
42 click 500 700
45 click 100 500
80 click 220 678
82 move 800 150
85 click 800 150
87 move 640 40
200 click 500 700
203 dump tavern-lamp.ppm
205 quit
SCRIPT
frames="roof tower rock water water-right look-dark tavern-lamp"
KES_TEST_FRAME_MS=40 KES_TEST_SEED=5 KES_TEST_SCRIPT=$box/script.txt \
  demo_player work 240 "$box/out.txt" "$box/err.txt" "$player" -w -nv "$demo"
rc=$?
check "the run ends by the script's quit with exit 0 (got $rc)" test "$rc" -eq 0
for name in $frames; do check "$name.ppm dumped" test -s "$(f "$name")"; done
check "no error logged" bash -c "! grep -q 'Error' '$log'"
if [ $fail -ne 0 ]; then
  tail -n 30 "$log" "$box/err.txt" 2>/dev/null
  exit 1
fi
probe_start

# The action text beside the cursor at (X, Y): light letters in a dark outline (the probe's
# "outlined"), from 8 px right of the cursor; its width is compared with the widths of the texts it
# may show in the action-text font (DejaVu Sans, 24 pixels): the nearest one, within 15 pixels (the
# drawn letters differ a little from the sum of their advances), is the one shown.
texts=("Look at" "Look at sea" "Look at lighthouse")
mapfile -t widths < <(python3 "$here/text_width.py" "$font" 24 "${texts[@]}")
shows() {  # shows FRAME X Y "TEXT"
  local n l r i d best=-1 bestd=100000
  read -r n l _ r _ < <(probe outlined "$(f "$1")" $(($2 + 8)) $(($3 - 10)) $(($2 + 320)) $(($3 + 40)))
  if ! [ "${n:-0}" -ge 50 ] 2>/dev/null; then
    echo "  ($1: no action text, $n pixels)"
    return 1
  fi
  for i in "${!texts[@]}"; do
    d=$((r - l - widths[i]))
    d=${d#-}
    [ "$d" -lt "$bestd" ] && bestd=$d best=$i
  done
  echo "  ($1: an action text $((r - l)) pixels wide, nearest \"${texts[$best]}\")"
  [ "${texts[$best]}" = "$4" ] && [ "$bestd" -le 15 ]
}

# 1. The sea's area lies over the water alone; the lighthouse is a place of its own.
check "over the tavern's roof the action text names nothing" shows roof 100 436 "Look at"
check "over the tower it names the lighthouse" shows tower 1030 470 "Look at lighthouse"
check "over the rock under the tower it names the lighthouse" shows rock 980 552 "Look at lighthouse"
check "over the water it names the sea" shows water 800 480 "Look at sea"
check "over the water right of the tower it names the sea" shows water-right 1090 480 "Look at sea"

# 2. Looking at the lighthouse before its lamp is lit: Wren says that it is dark.
check "looking at the lighthouse, Wren finds it dark" grep -q 'Demo: Wren looks at the lighthouse, its lamp dark' "$log"
check "and says no line of the lit lamp" bash -c "! grep -q 'Demo: Wren looks at the lighthouse, its lamp lit' '$log'"
n=$(region_count "$(f look-dark)" 0 380 1280 560 255,210,80,30)
check "her line shows ($n lamp-yellow pixels)" at_least "$n" 300

# 3. "Use" on the Tavern's lamp: Wren stands on the floor right of Odo's table (its right leg at
# x 878), under the lamp, facing it (to the left), not in front of Odo (x 720 to 880).
scarf=246,200,72,10
hair=92,58,40,2  # close: the Tavern's planks are nearly the brown of her hair
at=$(wren_feet "$(f tavern-lamp)" 600 380 1280 600)
check "using the Tavern's lamp, Wren stands beside Odo's table ($at)" near "$at" 910 505 6
check "she faces the lamp, to her left ($(wren_facing "$(f tavern-lamp)" "$at"))" \
  test "$(wren_facing "$(f tavern-lamp)" "$at")" = left

probe_stop
[ $fail -eq 0 ] && echo "demo places: all checks passed"
exit $fail
