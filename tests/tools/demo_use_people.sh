#!/usr/bin/env bash
# Whole-program check that "Use" reaches the demo's characters as it reaches its objects: one
# scripted run of the player (no intro, 40 ms per main-loop pass, a fixed seed) in its own HOME and
# XDG folders; Wren's lines are read back from the dumped frames (tests/tools/ppm_probe.py) by
# their colour and their width, which is that of the expected line in her font (DejaVu Sans, 26
# pixels; tests/tools/text_width.py), and from the messages log:
# - "Use fishing boat" on the Harbour: Wren replies "That won't work.";
# - "Use Odo" in the Tavern: she walks up to him and says that she had better talk to him;
# - "Use rope with Odo": she replies "That won't work.";
# - neither line covers Odo's face: a line that would moves aside;
# after each reply the use verb is no longer lit: the verb has gone back to walking.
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

LAMP=255,210,80,6         # Wren's lines (lamp yellow)
TAVERN_LAMP=255,210,80,50 # her lines in the Tavern, which its vignette darkens away from the middle
# shades R G B: the colour at full strength and darker down to 40 percent, as the probe's colours:
# the Tavern's vignette may darken the verb bar and the inventory.
shades() { local k; for k in 100 90 80 70 60 50 40; do printf '%d,%d,%d,8 ' $(($1 * k / 100)) $(($2 * k / 100)) $(($3 * k / 100)); done; }
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

# The verb bar's use icon is at (220, 678), its empty middle at (500, 700) (a click there ends a
# line); the inventory's first slot (the rope) at (695, 685). The fishing boat (320, 425), the rope
# on the crates (285, 590) and the tavern door (100, 500) on the Harbour; Odo (800, 420) in the Tavern.
cat >"$box/script.txt" <<SCRIPT
3 move 640 300
5 click 220 678
7 click 320 425
9 move 640 300
16 dump use-boat.ppm
18 click 500 700
20 click 220 678
22 click 285 590
24 move 640 300
75 click 500 700
79 move 100 500
82 click 100 500
165 click 220 678
167 click 800 420
169 move 640 300
171 dump use-odo-walks.ppm
240 dump use-odo.ppm
242 click 500 700
252 click 220 678
254 click 695 685
256 click 800 420
258 move 640 300
266 dump rope-odo.ppm
268 quit
SCRIPT
frames="use-boat use-odo-walks use-odo rope-odo"

demo_scripted_run 11 "$player" -w -nv "$demo"
probe_start

lines=("That won't work." "Shaking him won't help. I'd better talk to him." "Nothing special about it."
  "It doesn't answer." "A good length of rope. I'll take it.")
mapfile -t widths < <(python3 "$here/text_width.py" "$font" 26 "${lines[@]}")
# says FRAME "LINE" Y0 Y1 COLOUR: Wren's line in the band Y0..Y1 is the given one: its width is
# between 90 and 100 percent of the line's (the drawn line ends without the last letter's spacing)
# and nearer to it than to any other line's.
says() { line_said "$@"; }
use_lit() { region_count "$(f "$1")" 160 657 280 713 $(shades 255 210 80); }  # yellow pixels of the use icon

check "\"Use fishing boat\": Wren replies \"That won't work.\"" says use-boat "That won't work." 440 530 "$LAMP"
n=$(use_lit use-boat)
check "after her reply the use verb is no longer lit ($n yellow pixels)" at_most "$n" 0
n=$(use_lit use-odo-walks)
check "\"Use Odo\": the use verb is lit while she walks up to him ($n yellow pixels)" at_least "$n" 500
check "\"Use Odo\": she says she had better talk to him" \
  says use-odo "Shaking him won't help. I'd better talk to him." 380 440 "$TAVERN_LAMP"
check "the log says she would rather talk to him" grep -q 'Demo: Wren would rather talk to Odo than shake him' "$log"
n=$(use_lit use-odo)
check "after her line the use verb is no longer lit ($n yellow pixels)" at_most "$n" 0
check "\"Use rope with Odo\": Wren replies \"That won't work.\"" says rope-odo "That won't work." 380 440 "$TAVERN_LAMP"
# Odo's face, asleep at his table (his cap to his beard: x 776 to 824, y 344 to 418 at most), stays
# clear of her lines.
for frame in use-odo rope-odo; do
  n=$(region_count "$(f "$frame")" 772 340 828 422 "$TAVERN_LAMP")
  check "$frame: her line leaves Odo's face clear ($n lamp-yellow pixels over it)" at_most "$n" 0
done
n=$(use_lit rope-odo)
check "after her reply the use verb is no longer lit ($n yellow pixels)" at_most "$n" 0
n=$(region_count "$(f rope-odo)" 660 658 740 712 $(shades 196 152 84))
check "she keeps the rope: Odo takes no item ($n rope pixels in the first slot)" at_least "$n" 100

probe_stop
[ $fail -eq 0 ] && echo "demo use on people: all checks passed"
exit $fail
