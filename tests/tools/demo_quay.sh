#!/usr/bin/env bash
# Whole-program check of the Harbour's way system: a scripted run of the player (no intro, 40 ms
# per main-loop pass, a fixed seed) walks Wren to both ends of the quay, clicks the sea (she stays
# on the quay, and from the left end she passes behind the crates on the floor there, the top crate
# in front of her, never over the lower crates' top), walks her round the crane's foot and to the back and the front of the quay; her feet are
# read from the dumped frames (tests/tools/ppm_probe.py) and must stand on quay-grey pixels, never
# on the crane's foot or the water, and she is drawn larger at the front of the quay than at its
# back.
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
# Wren's own colours (make_wren_frames.py).
scarf=246,200,72,10
hair=92,58,40,10
GREY=110,110,115,4   # the quay (make_pictures.py)

# The round trip past the crane's foot (its block is drawn at x 586 to 626, y 562 to 606; the
# way system keeps her out of x 578 to 634, y 573 to 612) is dumped every second pass. After each
# click the mouse goes back to the sky, so that the cursor and the action text stay off the quay.
# Passes of 40 ms; she walks about 6 px a pass.
round_frames=$(seq 179 2 205)
# The way from the quay's left end past the crates (drawn at x 180 to 298: the lower ones from y 600
# down to the verb bar, the top one from x 210 to 268, y 540 to 598) to the way point by the crates,
# dumped every second pass.
cross_frames=$(seq 64 2 118)
{
  echo "0 move 640 300"
  for step in "1 25 600" "62 300 470" "122 560 596" "177 660 596" "217 700 574" "237 700 644" \
    "262 1270 600" "380 1275 600" "502 1100 470"; do
    read -r n x y <<<"$step"
    echo "$n click $x $y"
    echo "$((n + 2)) move 640 300"
  done
  echo "60 dump left.ppm"
  echo "120 dump sea.ppm"
  echo "175 dump crane-left.ppm"
  for n in $round_frames; do echo "$n dump round-$n.ppm"; done
  for n in $cross_frames; do echo "$n dump cross-$n.ppm"; done
  echo "215 dump crane-right.ppm"
  echo "235 dump back.ppm"
  echo "260 dump front.ppm"
  echo "500 dump right.ppm"
  echo "530 dump right-sea.ppm"
  echo "532 quit"
} | sort -s -n -k1,1 >"$box/script.txt"
KES_TEST_FRAME_MS=40 KES_TEST_SEED=5 KES_TEST_SCRIPT=$box/script.txt \
  demo_player work "$box/out.txt" "$box/err.txt" "$player" -w -nv "$demo"
rc=$?
check "the run ends by the script's quit with exit 0 (got $rc)" test "$rc" -eq 0
check "no error logged" lacks 'Error' "$data/messages.log"
frames="left sea crane-left crane-right back front right right-sea"
for n in $round_frames; do frames="$frames round-$n"; done
for n in $cross_frames; do frames="$frames cross-$n"; done
for f in $frames; do check "$f.ppm dumped" test -s "$(f "$f")"; done
if [ $fail -ne 0 ]; then
  tail -n 30 "$data/messages.log" "$box/err.txt" 2>/dev/null
  exit 1
fi
probe_start

feet() { wren_feet "$(f "$1")" 0 440 1280 640; }  # feet FRAME: "X Y" in the window
# on_quay FRAME "X Y": the 9 x 3 pixels under her feet are all quay grey
on_quay() {
  local x y n
  read -r x y <<<"$2"
  [ "$x" = none ] && return 1
  read -r n _ < <(probe match "$(f "$1")" $((x - 4)) $((y + 1)) $((x + 5)) $((y + 4)) "$GREY")
  [ "$n" -eq 27 ]
}
# height FRAME "X Y": from the top of her scarf to her feet, in pixels
height() {
  local x y n l t r b
  read -r x y <<<"$2"
  read -r n l t r b < <(probe match "$(f "$1")" $((x - 16)) $((y - 90)) $((x + 16)) "$y" "$scarf")
  echo $((y - t))
}

# Both ends of the quay: the left end, where the quay meets the picture's edge, and the right end
# before the harbour wall, with the view scrolled to the Harbour's right edge (640 px).
left=$(feet left)
check "Wren walks to the quay's left end (her feet at $left)" near "$left" 25 600 3
check "at the left end she stands on the quay ($left)" on_quay left "$left"
right=$(feet right)
check "Wren walks to the quay's right end, past which is the harbour wall (her feet at $right)" \
  near "$right" $((1820 - 640)) 598 4
check "at the right end she stands on the quay ($right)" on_quay right "$right"

# A click on the sea takes her to the nearest place on the quay, never onto the water.
sea=$(feet sea)
check "a click on the sea takes her to the quay's way point behind the crates (her feet at $sea)" near "$sea" 318 576 3
check "after the click on the sea she stands on the quay ($sea)" on_quay sea "$sea"
# On the way there from the left end she passes behind the crates: wherever she is above the
# crates' span her feet stand on the floor behind them, 10 px or more above the lower crates' top
# (y 600), never on it, and the top crate stays whole in front of her (all of its pixels crate
# brown in every frame).
behind=0
for n in $cross_frames; do
  at=$(feet "cross-$n")
  read -r x y <<<"$at"
  check "past the crates, pass $n: Wren is drawn ($at)" test "$x" != none
  if [ "$x" != none ] && [ "$x" -ge 172 ] && [ "$x" -le 312 ]; then
    check "past the crates, pass $n: her feet on the floor behind them, not on their top ($at)" test "$y" -le 590
    behind=$((behind + 1))
  fi
  read -r m _ < <(probe match "$(f "cross-$n")" 210 540 268 598 120,80,45,0 90,58,32,0)
  check "past the crates, pass $n: the top crate is whole in front of her ($m of 3364 pixels)" test "$m" -eq 3364
done
check "she passes the crates ($behind steps above their span)" test "$behind" -ge 4
rsea=$(feet right-sea)
check "a click on the sea at the right end leaves her on the quay (her feet at $rsea)" on_quay right-sea "$rsea"

# Round the crane's foot: from its left to its right she goes in front of it, every dumped step on
# the quay and none on the foot's place.
check "she stands left of the crane's foot ($(feet crane-left))" near "$(feet crane-left)" 560 596 3
front=0
for n in $round_frames; do
  at=$(feet "round-$n")
  read -r x y <<<"$at"
  check "round the crane, pass $n: her feet on the quay ($at)" on_quay "round-$n" "$at"
  if [ "$x" != none ]; then
    check "round the crane, pass $n: not on the crane's foot ($at)" \
      test "$x" -lt 578 -o "$x" -gt 634 -o "$y" -lt 573 -o "$y" -gt 612
    [ "$y" -gt 612 ] && front=$((front + 1))
  fi
done
check "she goes round in front of the crane's foot ($front steps below it)" test "$front" -ge 2
check "she arrives right of the crane's foot ($(feet crane-right))" near "$(feet crane-right)" 660 596 3

# Scaling with depth: smaller at the back of the quay (y 574), larger at its front (y 644).
back=$(feet back)
front=$(feet front)
check "she walks to the back of the quay ($back)" near "$back" 700 574 3
check "she walks to the front of the quay ($front)" near "$front" 700 644 3
check "at the back she stands on the quay ($back)" on_quay back "$back"
check "at the front she stands on the quay ($front)" on_quay front "$front"
hb=$(height back "$back")
hf=$(height front "$front")
check "she is drawn smaller at the back ($hb px from scarf to feet) than at the front ($hf px)" \
  test "$hf" -ge $((hb + 8))

[ $fail -eq 0 ] && echo "demo quay: all checks passed"
exit $fail
