#!/usr/bin/env bash
# Whole-program check that "Use rope with barrel" in the demo points the player to the right way
# (the rope's clue says that soaked in lamp oil it would burn like a wick, and the barrel holds
# lamp oil), and does what it says once she has the oil: one scripted run of the player (no intro, 40 ms per main-loop pass, a fixed seed) in
# its own HOME and XDG folders; Wren's lines are read back from the dumped frames
# (tests/tools/ppm_probe.py) by their colour and their width in her font (DejaVu Sans, 26 pixels;
# tests/tools/text_width.py), and from the messages log:
# - with the rope taken from the crates and no lamp oil yet, "Use rope with barrel" gets her own
#   line: better draw some oil first, and soak the rope in that (not "That won't work.");
# - once she has taken the lamp oil from the barrel, it gets another: she has its oil already and
#   soaks the rope in it, and the wick takes the place of the rope and the oil in the inventory;
# - she says both standing in front of the barrel, and neither line covers the face of Odo, asleep
#   at his table beside it.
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

# Wren's lines are lamp yellow, which the Tavern's vignette darkens away from the middle, down to
# about a third at the edges: the colour at full strength and darker down to 30 percent.
LINE=$(for k in 100 90 80 70 60 50 40 30; do printf '%d,%d,%d,8 ' $((255 * k / 100)) $((210 * k / 100)) $((80 * k / 100)); done)
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

# The verb bar's use icon is at (220, 678), its empty middle at (500, 700) (a click there ends a
# line); the inventory's first slot (the rope) at (695, 685). The rope on the crates (285, 590) and
# the tavern door (100, 500) on the Harbour; the barrel (1040, 430) in the Tavern.
cat >"$box/script.txt" <<SCRIPT
3 move 640 300
5 click 220 678
7 click 285 590
9 move 640 300
60 click 500 700
64 move 100 500
67 click 100 500
118 click 220 678
120 click 695 685
122 click 1040 430
124 move 640 300
270 dump rope-barrel.ppm
272 click 500 700
282 click 220 678
284 click 1040 430
286 move 640 300
380 click 500 700
390 click 220 678
392 click 695 685
394 click 1040 430
396 move 640 300
410 dump rope-barrel-oil.ppm
412 quit
SCRIPT
frames="rope-barrel rope-barrel-oil"

demo_scripted_run 11 "$player" -w -nv "$demo"
probe_start

lines=("Better draw some oil first, and soak the rope in that." "I have its oil already. I soak the rope in it: a wick!"
  "That won't work." "Lamp oil! Enough for the lighthouse lamp." "I have its oil already. I'll soak the rope in that."
  "I soak the rope in the oil. A wick for the lamp!")
mapfile -t widths < <(python3 "$here/text_width.py" "$font" 26 "${lines[@]}")
# says FRAME "LINE": Wren's line above her head in front of the barrel is the given one: its width
# is between 90 and 100 percent of the line's (the drawn line ends without the last letter's
# spacing) and nearer to it than to any other line's.
says() { line_said "$1" "$2" 430 470 $LINE; }

check "\"Use rope with barrel\" without lamp oil: draw some oil first and soak the rope in that" \
  says rope-barrel "Better draw some oil first, and soak the rope in that."
check "with the lamp oil taken: she has its oil already and soaks the rope in it" \
  says rope-barrel-oil "I have its oil already. I soak the rope in it: a wick!"
n=$(grep -c 'Demo: Wren would soak the rope in oil, not in the barrel' "$log")
check "the log says once, without the oil, that she would soak the rope in oil, not in the barrel (got $n)" \
  test "$n" -eq 1
check "she took the lamp oil in between" grep -q 'Demo: Wren takes the lamp oil' "$log"
check "with the oil in hand she soaks the rope in it" grep -q 'Demo: Wren soaks the rope in lamp oil' "$log"
# The inventory's first two slots (x 660 to 816): the rope (make_interface_pictures.py), the lamp
# oil's tin and the oiled wick (make_lighthouse_pictures.py).
slots() { region_count "$(f "$1")" 660 658 816 712 "$2"; }
n=$(slots rope-barrel-oil 120,86,40,8)
check "the oiled wick is in the inventory ($n wick pixels)" at_least "$n" 200
n=$(($(slots rope-barrel-oil 196,152,84,8) + $(slots rope-barrel-oil 70,130,150,8)))
check "the rope and the lamp oil have left it ($n rope and tin pixels)" at_most "$n" 0
# Odo's face (his cap to his beard: x 776 to 824, y 344 to 418 at most) stays clear of her lines.
for frame in rope-barrel rope-barrel-oil; do
  n=$(region_count "$(f "$frame")" 772 340 828 422 $LINE)
  check "$frame: her line leaves Odo's face clear ($n lamp-yellow pixels over it)" at_most "$n" 0
done

probe_stop
[ $fail -eq 0 ] && echo "demo rope with barrel: all checks passed"
exit $fail
