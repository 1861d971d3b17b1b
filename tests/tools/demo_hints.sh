#!/usr/bin/env bash
# Whole-program check that the demo's hints lead a newcomer through the story: one scripted run of
# the player (no intro, 40 ms per main-loop pass, a fixed seed) in its own HOME and XDG folders;
# Wren's lines are read back from the dumped frames (tests/tools/ppm_probe.py) by their colour and
# their width in her font (DejaVu Sans, 26 pixels; tests/tools/text_width.py), and the hints from
# the messages log. H, the hint key:
# - at the start names the goal: the lighthouse must burn before the fishing boat comes home;
# - asked again, names Odo, who has the key and sleeps in the tavern;
# - with Odo's key in hand, names the key for the lighthouse door;
# - with the door open and the lamp room reached, names the lamp, whose tank is dry, and the oil in
#   Odo's barrel.
# The menu names the game's keys (H, L, F5, F9) in a line at its bottom.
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

LAMP=255,210,80,6 # Wren's lines (lamp yellow)
KEYS=170,175,200,4 # the menu's line of keys
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

# The inputs: H; the verb bar's use icon at (220, 678), its talk icon at (360, 685) and its empty
# middle at (500, 700) (a click there ends a line); the inventory's first slot (the key) at
# (695, 685). The tavern door (100, 500), Odo (800, 420), the dialog's line for the key
# (500, 164) and the doorway (100, 350) in the Tavern; the lighthouse door (1030, 518) on the
# Harbour. The door opened, Wren climbs to the lamp room by herself.
cat >"$box/script.txt" <<SCRIPT
3 key h
12 dump hint-goal.ppm
14 click 500 700
18 key h
27 dump hint-odo.ppm
29 click 500 700
33 move 100 500
36 click 100 500
70 click 360 685
72 move 800 420
75 click 800 420
156 click 500 700
166 click 500 700
172 move 500 164
176 click 500 164
180 click 500 700
190 click 500 700
220 click 100 350
222 move 640 300
380 key h
389 dump hint-key.ppm
391 click 500 700
395 click 220 678
397 click 695 685
399 click 1030 518
401 move 640 300
540 click 500 700
595 click 500 700
700 dump top.ppm
780 key h
789 dump hint-lamp.ppm
793 click 500 700
797 key escape
807 dump menu.ppm
809 quit
SCRIPT
frames="hint-goal hint-odo hint-key hint-lamp menu"

demo_scripted_run 11 "$player" -w -nv "$demo"
probe_start

lines=("The lighthouse must burn before the fishing boat comes home."
  "Odo the keeper has the key. He's asleep in the tavern."
  "That crane could lift a whole boat out of the water." "A coil of rope on the crates.")
mapfile -t widths < <(python3 "$here/text_width.py" "$font" 26 "${lines[@]}")
# says FRAME "LINE" Y0 Y1: Wren's line in the band Y0..Y1 is the given one: its width is between 90
# and 100 percent of the line's (the drawn line ends without the last letter's spacing) and nearer
# to it than to any other line's.
says() { line_said "$1" "$2" "$3" "$4" "$LAMP"; }

check "the first hint names the goal" says hint-goal "The lighthouse must burn before the fishing boat comes home." 440 520
check "the next one names Odo, who has the key" says hint-odo "Odo the keeper has the key. He's asleep in the tavern." 440 520
# These two lines are nearly as wide as each other: each is told from the other's frame.
lines=("Odo's key should open the lighthouse door." "The lighthouse must burn before the fishing boat comes home.")
mapfile -t widths < <(python3 "$here/text_width.py" "$font" 26 "${lines[@]}")
check "with the key in hand, the key for the lighthouse door" says hint-key "Odo's key should open the lighthouse door." 440 520
lines=("The lamp is dry. Odo's barrel holds lamp oil." "The lighthouse must burn before the fishing boat comes home.")
mapfile -t widths < <(python3 "$here/text_width.py" "$font" 26 "${lines[@]}")
check "up in the lamp room, the dry lamp and the oil in Odo's barrel" \
  says hint-lamp "The lamp is dry. Odo's barrel holds lamp oil." 470 505
check "the log has the four hints in order" awk '/Demo: hint / { sub(/.*Demo: hint /, ""); sub(/ \(kesLua.*/, ""); got = got $0 "|" }
  END { exit got != "Think of the goal|Think of Odo|Think of the key|Think of the oil|" }' "$log"
n=$(region_count "$(f menu)" 100 660 800 682 "$KEYS")
check "the menu names the keys in a line at its bottom ($n pixels)" at_least "$n" 500

probe_stop
[ $fail -eq 0 ] && echo "demo hints: all checks passed"
exit $fail
