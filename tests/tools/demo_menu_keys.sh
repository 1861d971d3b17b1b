#!/usr/bin/env bash
# Whole-program check of what opens the demo's menu: one scripted run of the player (no intro,
# 40 ms per main-loop pass, a fixed seed, the in-memory test controller in place of the machine's
# controllers) in its own HOME and XDG folders; the dumped frames are read back region by region
# (tests/tools/ppm_probe.py) and the start script's notes from the messages log:
# - during Odo's dialog neither Esc nor the controller's Start button opens the menu (key actions
#   wait while a dialog runs), and the log does not say that it opens;
# - once the dialog has ended, the controller's Start button opens the menu as Esc does, and Esc,
#   after Continue, opens it again; the log says so each time, once.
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

LIGHT=255,255,255,40                 # the dialog's lines
MENU_TITLE="100 40 760 82 255,210,80,2"

# The inputs: the tavern door (100, 500), the talk icon (360, 685), Odo (800, 420); the dialog's
# third line ("Sorry, go back to sleep.") at (500, 232); the verb bar's empty middle (500, 700)
# ends a line; the menu's Continue (260, 166).
cat >"$box/script.txt" <<SCRIPT
3 move 100 500
6 click 100 500
40 click 360 685
42 move 800 420
45 click 800 420
126 click 500 700
136 click 500 700
140 dump dialog.ppm
142 key escape
146 controller button start
156 dump dialog-keys.ppm
158 move 500 232
162 click 500 232
164 move 640 300
166 click 500 700
176 click 500 700
190 dump ended.ppm
192 controller button start
202 dump start.ppm
204 click 260 166
206 move 640 300
216 dump continued.ppm
218 key escape
228 dump escape.ppm
230 quit
SCRIPT
frames="dialog dialog-keys ended start continued escape"

demo_scripted_run 7 "$player" -w -nv "$demo"
probe_start
menu() { test "$(region_count "$(f "$1")" $MENU_TITLE)" -ge 2000; }
dialog() { test "$(region_count "$(f "$1")" 390 148 780 250 "$LIGHT")" -ge 1200; }
no_menu() { ! menu "$1"; }
no_dialog() { ! dialog "$1"; }

check "the test controller stands in" grep -q 'Test hook: the test controller "Test Controller" stands in' "$log"
check "Odo's dialog offers its lines" dialog dialog
check "Esc and Start during the dialog leave the dialog as it was" dialog dialog-keys
check "Esc and Start during the dialog open no menu" no_menu dialog-keys
# The log tells what happened: nothing while the dialog ran (Odo's last answer, "Zzz...", whose
# speech is the last thing said in it, comes before any line about the menu).
check "the log says nothing about the menu while the dialog runs" awk '/Demo: the menu opens/ { if (!ended) early = 1 }
  /Demo: Odo speaks \(odo_sleep.ogg\)/ { ended = 1 } END { exit !(ended && !early) }' "$log"
check "the dialog has ended" no_dialog ended
check "the controller's Start button opens the menu" menu start
check "Continue goes back to the game" no_menu continued
check "Esc opens the menu" menu escape
n=$(grep -c 'Demo: the menu opens' "$log")
check "the log says twice that the menu opens, once for Start and once for Esc (got $n)" test "$n" -eq 2

probe_stop
[ $fail -eq 0 ] && echo "demo menu keys: all checks passed"
exit $fail
