#!/usr/bin/env bash
# Whole-program check of the demo's menu and quick-save keys while Wren says a line or a dialog
# runs: one scripted run of the player (no intro, 40 ms per main-loop pass, a fixed seed, the
# in-memory test controller in place of the machine's controllers) in its own HOME and XDG folders;
# the dumped frames are read back region by region (tests/tools/ppm_probe.py) and the start
# script's notes from the messages log:
# - Esc and then F5 pressed while Wren gives a hint on the Harbour each say at once in a note at the
#   top left what they wait to do, and in the log that they wait; once the line ends (a click ends
#   it) the menu opens, and there F5 acts in its turn: the game is saved and the note over the menu
#   says so (none there says that a key waits for Wren);
# - F5 pressed in that menu saves at once, with its note; F9 there loads the quick save made during
#   the line; F9 pressed during her next line waits and says so, and loads it again once the line
#   ends, which drops F5, pressed after it: the log says so, and the note says that the quick save
#   is loaded and the waiting keys are dropped; the hint after each load is the one after the
#   goal's, which she had said before the save;
# - that note has its three seconds: Esc, standing, opens the menu at once (which hides the game's
#   texts until Continue) and a savegame is made there; once the note has ended the game shows
#   none, and the savegame made while it stood, loaded then, does not bring it back;
# - the controller's Start during a line waits as Esc does, and opens the menu once the line ends;
# - during Odo's dialog F5, Esc and F9 each say in a note what they wait to do, the controller's
#   Start waits with Esc, no menu opens over the dialog, and the log does not say that one opens;
#   once the dialog has ended the game is saved, the menu opens once, and F9 acts there in its
#   turn: it loads the save (the menu does not close before it), and the note says so;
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
# (260, 166), Save (260, 236), Load (260, 306) and its first place (980, 190); the tavern door
# (100, 500), the talk icon (360, 685), Odo (800, 420); the dialog's third line ("Sorry, go back to
# sleep.") at (500, 232). The note that says that the waiting keys are dropped comes up at pass 97
# and has its three seconds, 75 passes of the frame clock, while a game scene shows (not while the
# menu does, from pass 108 to 124).
cat >"$box/script.txt" <<SCRIPT
3 move 640 300
10 key h
40 key escape
44 dump esc-line.ppm
50 key F5
54 dump f5-line.ppm
56 click 500 700
58 move 640 300
66 dump line-menu.ppm
68 key F5
72 dump menu-f5.ppm
74 key F9
84 dump f9-menu.ppm
86 key h
90 key F9
93 dump f9-line.ppm
94 key F5
96 click 500 700
98 move 640 300
106 dump f9-loaded.ppm
108 key escape
112 click 980 190
116 click 260 236
118 move 640 300
122 dump dropped-menu.ppm
124 click 260 166
126 move 640 300
200 dump dropped-ended.ppm
202 key escape
206 click 980 190
210 click 260 306
212 move 640 300
220 dump slot-loaded.ppm
222 key h
226 controller button start
230 dump start-line.ppm
232 click 500 700
234 move 640 300
242 dump start-menu.ppm
244 click 260 166
246 move 100 500
250 click 100 500
284 click 360 685
286 move 800 420
289 click 800 420
370 click 500 700
380 click 500 700
384 dump dialog.ppm
386 key F5
390 dump dialog-f5.ppm
392 key escape
396 dump dialog-esc.ppm
398 controller button start
400 key F9
404 dump dialog-f9.ppm
406 move 500 232
410 click 500 232
412 move 640 300
414 click 500 700
424 click 500 700
434 dump dialog-loaded.ppm
438 controller button start
448 dump start.ppm
450 click 260 166
452 move 640 300
462 dump continued.ppm
464 key escape
474 dump escape.ppm
476 quit
SCRIPT
frames="esc-line f5-line line-menu menu-f5 f9-menu f9-line f9-loaded dropped-menu dropped-ended slot-loaded start-line
  start-menu dialog dialog-f5 dialog-esc dialog-f9 dialog-loaded start continued escape"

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
# first_in_order TEXT...: the first line of the log that holds each text comes after the first one
# that holds the text before it.
first_in_order() {
  awk -v want="$(printf '%s\n' "$@")" 'BEGIN { n = split(want, w, "\n") }
    { for (i = 1; i <= n; i++) if (!(i in at) && index($0, w[i])) at[i] = NR }
    END { for (i = 1; i <= n; i++) if (!(i in at) || (i > 1 && at[i] < at[i - 1])) exit 1 }' "$log"
}
# between FROM TO TEXT: how often TEXT is logged after the first FROM and before the next TO.
between() {
  awk -v from="$1" -v to="$2" -v text="$3" 'on && index($0, to) { exit } index($0, from) { on = 1 }
    on && index($0, text) { n++ } END { print n + 0 }' "$log"
}

note_widths "Quick save once Wren is done." "The menu opens once Wren is done." "Quick load once Wren is done." \
  "Quick save done. F9 loads it." "Quick save loaded." "Quick save loaded, waiting keys dropped."
check "the test controller stands in" grep -q 'Test hook: the test controller "Test Controller" stands in' "$log"

# On the Harbour, while Wren gives her first hint.
check "Esc during a line: the line goes on, no menu" eval 'line esc-line && no_menu esc-line'
check "and the note says that the menu opens once Wren is done" quick_note esc-line "The menu opens once Wren is done."
check "F5 during the line: the line goes on" line f5-line
check "and the note says that the quick save comes once Wren is done" \
  quick_note f5-line "Quick save once Wren is done."
n=$(between 'Demo: the menu opens' 'Demo: key F5 has waited: Quick save' 'Demo: the menu closes')
check "the log says that Esc and F5 wait, and once the line ends the menu opens and then, in it, the game is saved \
($n closes between)" eval 'test "$n" -eq 0 && first_in_order "Demo: key Esc waits until Wren is done" \
    "Demo: key F5 waits for the keys before it" "Demo: key Esc has waited: Open the menu" "Demo: the menu opens" \
    "Demo: key F5 has waited: Quick save" "Demo: the note says: Quick save done. F9 loads it." "Savegame loaded"'
check "the menu is open once the line has ended, and the note over it says the quick save is done" \
  eval 'menu line-menu && quick_note line-menu "Quick save done. F9 loads it."'
# F5 in that menu: nothing waits there.
n=$(between 'Demo: the menu opens' 'Savegame loaded' 'Demo: the note says: Quick save done.')
check "F5 in the menu saves at once: two quick saves before F9's load (got $n)" test "$n" -eq 2
n=$(between 'Demo: key F5 has waited' 'Savegame loaded' 'waits')
check "and nothing is said to wait in the menu (got $n lines)" test "$n" -eq 0
check "the menu stays open, and the note over it says the quick save is done" \
  eval 'menu menu-f5 && quick_note menu-f5 "Quick save done. F9 loads it."'
check "F9 in that menu loads the quick save made during the line" \
  logged_after 'Demo: the note says: Quick save done.' 'Savegame loaded' 'Demo: the note says: Quick save loaded.'
check "and the note says so in the game" eval 'no_menu f9-menu && quick_note f9-menu "Quick save loaded."'
check "F9 during her next line: the line goes on" line f9-line
check "and the note says that the quick load comes once Wren is done" \
  quick_note f9-line "Quick load once Wren is done."
check "the log says that F9 waits, loads once the line ends, and the load drops F5, pressed after it" \
  logged_after 'Demo: hint Think of Odo' 'Demo: key F9 waits until Wren is done' 'Demo: key F5 waits for the keys before it' \
  'Demo: key F9 has waited: Quick load' 'Savegame loaded' 'Demo: a game is loaded: key F5 is not done' \
  'Demo: the note says: Quick save loaded, waiting keys dropped.'
check "the note says the quick save is loaded and the waiting keys are dropped, and she says nothing" \
  eval 'quick_note f9-loaded "Quick save loaded, waiting keys dropped." && no_line f9-loaded'
# That note has its three seconds: the menu opened standing (Esc, at once) hides it, Continue shows
# it again, and it ends. The menu's savegame made while it stood does not bring it back.
check "the note that says the waiting keys are dropped ends: back from the menu, no note 3 s later" \
  eval 'quick_note f9-loaded "Quick save loaded, waiting keys dropped." && no_menu dropped-ended &&
    quick_note dropped-ended'
check "and it stays ended: the menu's savegame made while it stood (Esc standing) is loaded, and shows no note" \
  eval 'quick_note f9-loaded "Quick save loaded, waiting keys dropped." && menu dropped-menu &&
    logged_after "Demo: menu slots: 1 savegames, the savegame in place 1 chosen" "Demo: the menu opens" \
    "Savegame loaded" && no_menu slot-loaded && quick_note slot-loaded'
n=$(between 'Demo: start script ran' 'Odo speaks' 'Savegame loaded')
check "three games were loaded on the Harbour: the quick save twice, the menu's savegame once (got $n)" test "$n" -eq 3
check "and there was a quick save to load each time" lacks 'No quick save to load yet' "$log"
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
while read -r key note; do
  check "$key during the dialog leaves the dialog as it was and opens no menu" \
    eval "dialog dialog-$key && no_menu dialog-$key"
  check "$key during the dialog: the note says \"$note\"" quick_note "dialog-$key" "$note"
done <<'ROWS'
f5 Quick save once Wren is done.
esc The menu opens once Wren is done.
f9 Quick load once Wren is done.
ROWS
check "the log says that F5, Esc, Start (with Esc) and F9 wait during the dialog" logged_after \
  'Demo: Odo speaks (odo_wake.ogg)' 'Demo: key F5 waits until Wren is done' 'Demo: key Esc waits for the keys before it' \
  'Demo: key Start waits already (as key Esc)' 'Demo: key F9 waits for the keys before it'
# Nothing about the menu while the dialog runs: Odo's last answer, "Zzz...", whose speech is the
# last thing said in it, comes before the menu opens.
n=$(between 'Demo: Odo speaks (odo_wake.ogg)' 'Demo: Odo speaks (odo_sleep.ogg)' 'Demo: the menu opens')
check "the log says nothing about the menu while the dialog runs (got $n)" test "$n" -eq 0
check "once the dialog has ended the game is saved, the menu opens and F9 loads the save in it" logged_after \
  'Demo: Odo speaks (odo_sleep.ogg)' 'Demo: key F5 has waited: Quick save' 'Demo: the note says: Quick save done.' \
  'Demo: key Esc has waited: Open the menu' 'Demo: the menu opens' 'Demo: key F9 has waited: Quick load' \
  'Savegame loaded' 'Demo: the note says: Quick save loaded.'
n=$(between 'Demo: Odo speaks (odo_sleep.ogg)' 'Savegame loaded' 'Demo: the menu opens')
check "Esc and Start during the dialog open the menu once (got $n)" test "$n" -eq 1
n=$(between 'Demo: Odo speaks (odo_sleep.ogg)' 'Savegame loaded' 'Demo: the menu closes')
check "and F9 loads there: the menu does not close before the load (got $n)" test "$n" -eq 0
check "the dialog has ended, the game is loaded and the note says so" \
  eval 'no_dialog dialog-loaded && no_menu dialog-loaded && quick_note dialog-loaded "Quick save loaded."'

# Standing, the keys act at once.
check "the controller's Start button opens the menu" menu start
check "Continue goes back to the game" no_menu continued
check "Esc opens the menu" menu escape
n=$(grep -c 'Demo: the menu opens' "$log")
check "the menu opens 7 times: after a line (Esc, Start), after the dialog, standing (Esc 3 times, Start) (got $n)" \
  test "$n" -eq 7

probe_stop
[ $fail -eq 0 ] && echo "demo menu keys: all checks passed"
exit $fail
