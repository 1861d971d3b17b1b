#!/usr/bin/env bash
# Whole-program check that the demo's menu and quick-save keys answer as a player expects: one
# scripted run of the player (no intro, 40 ms per main-loop pass, a fixed seed) in its own HOME and
# XDG folders; the dumped frames are read back region by region (tests/tools/ppm_probe.py) and
# the start script's notes from the messages log:
# - F9 before any quick save says on screen that there is none yet; F5 says that it saved, and F9
#   after it that it loaded (a note at the top left, white and outlined, as wide as its text in the
#   action-text font, DejaVu Sans at 24 pixels; tests/tools/text_width.py);
# - in the menu, the button under the pointer lights up in lamp yellow (Continue, a volume's minus
#   box), but not Save while it is veiled;
# - Esc in the menu closes it and the game goes on (the log says that the menu closes, and that it
#   opened once).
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

LAMP=255,210,80,2               # the lit frame (lamp yellow)
MENU_TITLE="100 40 760 82 $LAMP" # the menu's title

# The inputs: the quay (450, 620); in the menu Continue (260, 166), Save (260, 236) and the
# effects' minus box (720, 536).
cat >"$box/script.txt" <<SCRIPT
3 move 640 300
5 key f9
12 dump f9-none.ppm
60 key f5
66 dump f5.ppm
120 click 450 620
150 key f9
156 dump f9.ppm
200 key escape
206 move 260 166
212 dump hover-continue.ppm
214 move 720 536
220 dump hover-box.ppm
222 move 260 236
228 dump hover-save-veiled.ppm
230 key escape
240 dump closed.ppm
242 quit
SCRIPT
frames="f9-none f5 f9 hover-continue hover-box hover-save-veiled closed"

demo_scripted_run 5 "$player" -w -nv "$demo"
probe_start

check "F9 before any quick save: the note says there is none yet" \
  quick_note f9-none "No quick save to load yet. F5 makes one."
check "F5: the note says the quick save is done" quick_note f5 "Quick save done. F9 loads it."
check "F9 after it: the note says the quick save is loaded" quick_note f9 "Quick save loaded."
check "the log has the three notes in order" awk '/Demo: the note says: No quick save/ { a = NR }
  /Demo: the note says: Quick save done/ { b = NR } /Demo: the note says: Quick save loaded/ { c = NR }
  END { exit !(a && b > a && c > b) }' "$log"

# lit FRAME X0 Y0 X1 Y1: lamp-yellow pixels of a button's frame (its 3-pixel border)
lit() { echo $(($(region_count "$(f "$1")" "$2" "$3" "$4" $(($3 + 3)) "$LAMP") + $(region_count "$(f "$1")" "$2" $(($5 - 3)) "$4" "$5" "$LAMP"))); }
n=$(lit hover-continue 100 140 420 192)
check "the pointer over Continue lights up its frame ($n yellow pixels)" at_least "$n" 1800
n=$(lit hover-box 700 516 740 556)
check "the pointer over the effects' minus box lights up its frame ($n yellow pixels)" at_least "$n" 200
n=$(lit hover-box 100 140 420 192)
check "Continue is dark again ($n yellow pixels)" at_most "$n" 0
n=$(lit hover-save-veiled 100 210 420 262)
check "the pointer over veiled Save lights nothing ($n yellow pixels)" at_most "$n" 0

n=$(region_count "$(f hover-continue)" $MENU_TITLE)
check "Esc opened the menu ($n title pixels)" at_least "$n" 2000
n=$(region_count "$(f closed)" $MENU_TITLE)
check "Esc in the menu closes it ($n title pixels)" at_most "$n" 0
n=$(region_count "$(f closed)" 0 570 1280 646 110,110,115,10)
check "the game goes on: the Harbour's quay ($n quay pixels)" at_least "$n" 40000
check "the log says that the menu closes" grep -q 'Demo: the menu closes' "$log"
n=$(grep -c 'Demo: the menu opens' "$log")
check "the log says once that the menu opens (got $n)" test "$n" -eq 1

probe_stop
[ $fail -eq 0 ] && echo "demo menu answers: all checks passed"
exit $fail
