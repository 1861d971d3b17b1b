#!/usr/bin/env bash
# Whole-program check of the demo's menu and quick-save keys while Wren says a line or a dialog
# runs: one scripted run of the player (no intro, 40 ms per main-loop pass, a fixed seed, the
# in-memory test controller in place of the machine's controllers) in its own HOME and XDG folders;
# the dumped frames are read back region by region (tests/tools/ppm_probe.py) and the start
# script's notes from the messages log:
# - F5 and then Esc pressed while Wren gives a hint on the Harbour each say at once in a note at the
#   top left what they wait to do, and in the log that they wait; once the line ends (a click ends
#   it) the game is saved and then the menu opens;
# - F9 in that menu loads the quick save made during the line; F9 pressed during her next line
#   waits and says so, and loads it again once the line ends, which drops F5, pressed after it
#   (the log says so); each load comes with the note that says it is loaded, and the hint after it
#   is the one after the goal's, which she had said before the save;
# - the controller's Start during a line waits as Esc does, and opens the menu once the line ends;
# - during Odo's dialog F5, Esc and F9 each say in a note what they wait to do, the controller's
#   Start waits with Esc, no menu opens over the dialog, and the log does not say that one opens;
#   once the dialog has ended the game is saved, the menu opens once, and after Continue F9 loads
#   the save;
# - standing, the controller's Start button opens the menu at once as Esc does, and Esc, after
#   Continue, opens it again.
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

LAMP=255,210,80,6                    # Wren's lines (lamp yellow)
LIGHT=255,255,255,40                 # the dialog's lines
MENU_TITLE="100 40 760 82 255,210,80,2"

# The inputs: H; the verb bar's empty middle (500, 700) ends a line; the menu's Continue
# (260, 166); the tavern door (100, 500), the talk icon (360, 685), Odo (800, 420); the dialog's
# third line ("Sorry, go back to sleep.") at (500, 232).
cat >"$box/script.txt" <<SCRIPT
3 move 640 300
10 key h
40 key F5
44 dump f5-line.ppm
50 key escape
54 dump esc-line.ppm
56 click 500 700
58 move 640 300
66 dump line-menu.ppm
68 key F9
78 dump f9-menu.ppm
80 key h
84 key F9
87 dump f9-line.ppm
88 key F5
90 click 500 700
92 move 640 300
100 dump f9-loaded.ppm
102 key h
106 controller button start
110 dump start-line.ppm
112 click 500 700
114 move 640 300
122 dump start-menu.ppm
124 click 260 166
126 move 100 500
130 click 100 500
164 click 360 685
166 move 800 420
169 click 800 420
250 click 500 700
260 click 500 700
264 dump dialog.ppm
266 key F5
270 dump dialog-f5.ppm
272 key escape
276 dump dialog-esc.ppm
278 controller button start
280 key F9
284 dump dialog-f9.ppm
286 move 500 232
290 click 500 232
292 move 640 300
294 click 500 700
304 click 500 700
314 dump dialog-menu.ppm
316 click 260 166
318 move 640 300
326 dump dialog-loaded.ppm
330 controller button start
340 dump start.ppm
342 click 260 166
344 move 640 300
354 dump continued.ppm
356 key escape
366 dump escape.ppm
368 quit
SCRIPT
frames="f5-line esc-line line-menu f9-menu f9-line f9-loaded start-line start-menu dialog dialog-f5 dialog-esc
  dialog-f9 dialog-menu dialog-loaded start continued escape"

demo_scripted_run 7 "$player" -w -nv "$demo"
probe_start
menu() { test "$(region_count "$(f "$1")" $MENU_TITLE)" -ge 2000; }
dialog() { test "$(region_count "$(f "$1")" 390 148 780 250 "$LIGHT")" -ge 1200; }
line() { test "$(region_count "$(f "$1")" 0 440 1280 520 "$LAMP")" -ge 1000; }
no_menu() { ! menu "$1"; }
no_dialog() { ! dialog "$1"; }
no_line() { ! line "$1"; }
# logged_after TEXT... in the log, each text after the one before it.
logged_after() {
  awk -v want="$(printf '%s\n' "$@")" 'BEGIN { n = split(want, w, "\n"); i = 1 }
    i <= n && index($0, w[i]) { i++ } END { exit i <= n }' "$log"
}
# between FROM TO TEXT: how often TEXT is logged after the first FROM and before the next TO.
between() {
  awk -v from="$1" -v to="$2" -v text="$3" 'on && index($0, to) { exit } index($0, from) { on = 1 }
    on && index($0, text) { n++ } END { print n + 0 }' "$log"
}

note_widths "Quick save once Wren is done." "The menu opens once Wren is done." "Quick load once Wren is done." \
  "Quick save loaded."
check "the test controller stands in" grep -q 'Test hook: the test controller "Test Controller" stands in' "$log"

# On the Harbour, while Wren gives her first hint.
check "F5 during a line: the line goes on" line f5-line
check "and the note says that the quick save comes once Wren is done" \
  quick_note f5-line "Quick save once Wren is done."
check "Esc during the line: the line goes on, no menu" eval 'line esc-line && no_menu esc-line'
check "and the note says that the menu opens once Wren is done" quick_note esc-line "The menu opens once Wren is done."
check "the log says that F5 and Esc wait, and once the line ends the game is saved and the menu opens" \
  logged_after 'Demo: key F5 waits until Wren is done' 'Demo: key Esc waits for the keys before it' \
  'Demo: key F5 has waited: Quick save' 'Demo: the note says: Quick save done. F9 loads it.' \
  'Demo: key Esc has waited: Open the menu' 'Demo: the menu opens'
check "the menu is open once the line has ended" menu line-menu
check "F9 in that menu loads the quick save made during the line" \
  logged_after 'Demo: the note says: Quick save done.' 'Savegame loaded' 'Demo: the note says: Quick save loaded.'
check "and the note says so in the game" eval 'no_menu f9-menu && quick_note f9-menu "Quick save loaded."'
check "F9 during her next line: the line goes on" line f9-line
check "and the note says that the quick load comes once Wren is done" \
  quick_note f9-line "Quick load once Wren is done."
check "the log says that F9 waits, loads once the line ends, and the load drops F5, pressed after it" \
  logged_after 'Demo: hint Think of Odo' 'Demo: key F9 waits until Wren is done' 'Demo: key F5 waits for the keys before it' \
  'Demo: key F9 has waited: Quick load' 'Savegame loaded' 'Demo: a game is loaded: key F5 is not done' \
  'Demo: the note says: Quick save loaded.'
check "the note says the quick save is loaded, and she says nothing" \
  eval 'quick_note f9-loaded "Quick save loaded." && no_line f9-loaded'
n=$(between 'Demo: start script ran' 'Odo speaks' 'Savegame loaded')
check "the quick save was loaded twice on the Harbour (got $n)" test "$n" -eq 2
check "and there was one to load each time" lacks 'No quick save to load yet' "$log"
n=$(between 'Demo: start script ran' 'Odo speaks' 'Demo: hint Think of Odo')
check "the save was made after the goal's hint: each hint after a load is the next one (got $n)" test "$n" -eq 2
check "the controller's Start during a line: the line goes on, no menu" eval 'line start-line && no_menu start-line'
check "and the note says that the menu opens once Wren is done" \
  quick_note start-line "The menu opens once Wren is done."
check "the log says that Start waits and opens the menu once the line ends" logged_after \
  'Demo: key Start waits until Wren is done' 'Demo: key Start has waited: Open the menu' 'Demo: the menu opens'
check "the menu is open once the line has ended" menu start-menu

# Odo's dialog.
check "Odo's dialog offers its lines" dialog dialog
for key in f5 esc f9; do
  check "$key during the dialog leaves the dialog as it was and opens no menu" \
    eval "dialog dialog-$key && no_menu dialog-$key"
done
check "F5 during the dialog: the note says that the quick save comes once Wren is done" \
  quick_note dialog-f5 "Quick save once Wren is done."
check "Esc during the dialog: the note says that the menu opens once Wren is done" \
  quick_note dialog-esc "The menu opens once Wren is done."
check "F9 during the dialog: the note says that the quick load comes once Wren is done" \
  quick_note dialog-f9 "Quick load once Wren is done."
check "the log says that F5, Esc, Start (with Esc) and F9 wait during the dialog" logged_after \
  'Demo: Odo speaks (odo_wake.ogg)' 'Demo: key F5 waits until Wren is done' 'Demo: key Esc waits for the keys before it' \
  'Demo: key Start waits already (as key Esc)' 'Demo: key F9 waits for the keys before it'
# Nothing about the menu while the dialog runs: Odo's last answer, "Zzz...", whose speech is the
# last thing said in it, comes before the menu opens.
n=$(between 'Demo: Odo speaks (odo_wake.ogg)' 'Demo: Odo speaks (odo_sleep.ogg)' 'Demo: the menu opens')
check "the log says nothing about the menu while the dialog runs (got $n)" test "$n" -eq 0
check "once the dialog has ended the game is saved and the menu opens" logged_after \
  'Demo: Odo speaks (odo_sleep.ogg)' 'Demo: key F5 has waited: Quick save' 'Demo: the note says: Quick save done.' \
  'Demo: key Esc has waited: Open the menu' 'Demo: the menu opens' 'Demo: key F9 has waited: Quick load' \
  'Savegame loaded' 'Demo: the note says: Quick save loaded.'
check "the dialog has ended and the menu is open" eval 'no_dialog dialog-menu && menu dialog-menu'
n=$(between 'Demo: Odo speaks (odo_sleep.ogg)' 'Demo: key F9 has waited' 'Demo: the menu opens')
check "Esc and Start during the dialog open the menu once (got $n)" test "$n" -eq 1
check "after Continue F9 loads the save: the note says so" \
  eval 'no_menu dialog-loaded && quick_note dialog-loaded "Quick save loaded."'

# Standing, the keys act at once.
check "the controller's Start button opens the menu" menu start
check "Continue goes back to the game" no_menu continued
check "Esc opens the menu" menu escape
n=$(grep -c 'Demo: the menu opens' "$log")
check "the log says five times that the menu opens: Esc and Start after a line, after the dialog, Start and Esc (got $n)" \
  test "$n" -eq 5

probe_stop
[ $fail -eq 0 ] && echo "demo menu keys: all checks passed"
exit $fail
