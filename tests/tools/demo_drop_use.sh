#!/usr/bin/env bash
# Whole-program check that a pending "Use <item> with ..." can be dropped in the demo as players
# expect: one scripted run of the player (no intro, 40 ms per main-loop pass, a fixed seed) in its
# own HOME and XDG folders; the action text beside the cursor and Wren's lines are read back from
# the dumped frames (tests/tools/ppm_probe.py) by their width (tests/tools/text_width.py):
# with the rope taken from the crates, "Use rope with ..." is started three times from the
# inventory and dropped each time, by clicking the use verb again, by a right click and by a click
# on the empty quay; each time the cursor over the crane then reads "Use crane" (not "Use rope with
# crane"), and using the crane gets "That won't work." (not the line of "Use rope with crane", "The
# crane has rope enough of its own."). Before the first drop the cursor reads "Use rope with
# crane", so the run shows that the item was pending.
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

LAMP=255,210,80,6   # Wren's lines (lamp yellow)
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

# The verb bar's use icon is at (220, 678), its empty middle at (500, 700) (a click there ends a
# line); the inventory's first slot (the rope) at (695, 685). The rope on the crates (285, 590), the
# crane's jib (650, 377), the empty quay (450, 600) on the Harbour. The action text starts 16 px
# right of the cursor.
cat >"$box/script.txt" <<SCRIPT
3 move 640 300
5 click 220 678
7 click 285 590
9 move 640 300
60 click 500 700
64 click 220 678
66 click 695 685
68 move 650 377
72 dump pending.ppm
74 click 220 678
76 move 650 377
80 dump use-again.ppm
82 click 650 377
84 move 640 300
150 dump use-again-crane.ppm
152 click 500 700
156 click 220 678
158 click 695 685
160 move 640 300
162 click 640 300 right
164 move 650 377
168 dump right.ppm
170 click 650 377
172 move 640 300
200 dump right-crane.ppm
202 click 500 700
206 click 220 678
208 click 695 685
210 click 450 600
212 move 650 377
216 dump floor.ppm
218 click 650 377
220 move 640 300
250 dump floor-crane.ppm
252 quit
SCRIPT
frames="pending use-again use-again-crane right right-crane floor floor-crane"

demo_scripted_run 11 "$player" -w -nv "$demo"
probe_start

read -r with_crane use_crane < <(python3 "$here/text_width.py" "$font" 24 "Use rope with crane" "Use crane" | tr '\n' ' ')
# action FRAME: the width of the action text beside the cursor over the crane's jib (white, outlined
# in black)
action() {
  local n l r
  read -r n l _ r _ < <(probe outlined "$(f "$1")" 660 370 990 410)
  [ "${n:-0}" -ge 100 ] 2>/dev/null && echo $((r - l)) || echo 0
}
# reads FRAME WIDTH: the action text is about as wide as a text of that width (the drawn text ends
# without the last letter's spacing)
reads() { local w; w=$(action "$1"); [ "$w" -ge $(($2 * 90 / 100)) ] && [ "$w" -le $(($2 + 4)) ]; }

lines=("That won't work." "The crane has rope enough of its own.")
mapfile -t widths < <(python3 "$here/text_width.py" "$font" 26 "${lines[@]}")
# says FRAME "LINE": Wren's line over the quay is the given one of the two: its width is between
# 90 and 100 percent of the line's and nearer to it than to the other's.
says() { line_said "$1" "$2" 440 530 "$LAMP"; }

check "the rope taken, the cursor over the crane reads \"Use rope with crane\" ($(action pending) px)" \
  reads pending "$with_crane"
for way in use-again right floor; do
  check "$way: the pending rope is dropped, the cursor reads \"Use crane\" ($(action "$way") px)" \
    reads "$way" "$use_crane"
  check "$way: using the crane then gets \"That won't work.\"" says "$way-crane" "That won't work."
done

probe_stop
[ $fail -eq 0 ] && echo "demo drop use: all checks passed"
exit $fail
