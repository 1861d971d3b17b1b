#!/usr/bin/env bash
# Whole-program check that the demo's menu shows where a save goes: one scripted run of the player
# (no intro, 40 ms per main-loop pass, a fixed seed) in its own HOME and XDG folders, starting
# without savegames; the dumped frames are read back region by region (tests/tools/ppm_probe.py),
# the savegame folder and the start script's notes in the messages log are read too:
# - the menu opens with "NEW SAVE" in its first place, no place framed, a veil over Save and Load;
#   Save and Load do nothing then (Load answers in the log, without the player's warning);
# - a click in the third (empty) place frames the first place, the new-save place, and lifts the
#   veil from Save; Load still has nothing to load;
# - Save writes savegame00.dat, whose screenshot of the Harbour appears in the framed place; the
#   frame and "NEW SAVE" move on to the second place, where the next new savegame goes;
# - a click on the saved place frames it and lifts the veil from Load; a click in the third place
#   again frames the second, and Save puts the second savegame (savegame01.dat) there.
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
log="$data/messages.log"

FRAME=255,210,80,2        # the chosen place's frame (lamp yellow)
GREY=110,110,115,2        # a place's own frame (harbour grey)
WHITE=235,235,240,2       # the menu's labels, "NEW SAVE"

# The menu: Save (260, 236) and Load (260, 306); the places (320 x 180) at (820, 100), (820, 300)
# and (820, 500), their middles at (980, 190), (980, 390) and (980, 590).
cat >"$box/script.txt" <<SCRIPT
0 move 640 300
10 key escape
20 dump open.ppm
22 click 260 306
24 click 260 236
30 dump idle.ppm
32 click 980 590
36 dump third.ppm
38 click 260 306
42 click 260 236
48 dump saved.ppm
50 click 980 190
54 dump first.ppm
56 click 980 590
60 dump third-again.ppm
62 click 260 236
68 dump saved-again.ppm
70 quit
SCRIPT
frames="open idle third saved first third-again saved-again"

demo_scripted_run 5 "$player" -w -nv "$demo"
probe_start

place_top() { echo $((100 + 200 * ($1 - 1))); }
# framed FRAME: the places (1 to 3) whose frame is lamp yellow, e.g. "2", or "none"
framed() {
  local p out="" n
  for p in 1 2 3; do
    n=$(region_count "$(f "$1")" 816 $(($(place_top "$p") - 4)) 1144 "$(place_top "$p")" "$FRAME")
    [ "$n" -ge 1200 ] && out="$out$p"
  done
  echo "${out:-none}"
}
# new_save FRAME: the places that show "NEW SAVE"
new_save() {
  local p out="" n
  for p in 1 2 3; do
    n=$(region_count "$(f "$1")" 830 $(($(place_top "$p") + 70)) 1130 $(($(place_top "$p") + 110)) "$WHITE")
    [ "$n" -ge 400 ] && out="$out$p"
  done
  echo "${out:-none}"
}
# harbour FRAME PLACE: the place shows the screenshot of the Harbour (its quay grey and dusk sky)
harbour() {
  local top quay sky
  top=$(place_top "$2")
  quay=$(region_count "$(f "$1")" 830 $((top + 145)) 1130 $((top + 160)) 110,110,115,10)
  sky=$(region_count "$(f "$1")" 830 $((top + 5)) 1130 $((top + 20)) 40,50,110,40)
  [ "$quay" -ge 3000 ] && [ "$sky" -ge 3000 ]
}
empty() {  # empty FRAME PLACE...: the places show no screenshot (their upper part is the plain panel)
  local frame=$1 p
  shift
  for p in "$@"; do
    [ "$(region_count "$(f "$frame")" 822 $(($(place_top "$p") + 2)) 1138 $(($(place_top "$p") + 60)) 28,34,80,2)" -ge 18000 ] || return 1
  done
}
# label FRAME TOP: white pixels of a button's label (a veil darkens them)
label() { region_count "$(f "$1")" 100 "$2" 420 $(($2 + 52)) "$WHITE"; }
veiled() { [ "$(label "$1" "$2")" -eq 0 ]; }
clear_label() { [ "$(label "$1" "$2")" -ge 100 ]; }
SAVE=210
LOAD=280

check "the menu opens with \"NEW SAVE\" in its first place (got $(new_save open))" test "$(new_save open)" = 1
check "no place is framed at first (got $(framed open))" test "$(framed open)" = none
check "Save is veiled while no place is chosen" veiled open $SAVE
check "Load is veiled while no savegame is chosen" veiled open $LOAD
check "Quit is not veiled" clear_label open 350
check "Save and Load with nothing chosen change nothing (got $(framed idle), $(new_save idle))" \
  test "$(framed idle) $(new_save idle)" = "none 1"
check "no savegame was written with nothing chosen: the places stay empty" empty idle 1 2 3

check "a click in the empty third place frames the first, where the new savegame goes (got $(framed third))" \
  test "$(framed third)" = 1
check "Save is no longer veiled" clear_label third $SAVE
check "Load is still veiled: there is nothing to load" veiled third $LOAD

check "Save writes the first savegame" test -s "$data/Savegames/savegame00.dat"
check "its screenshot of the Harbour is in the place that was framed" harbour saved 1
check "the other places stay empty" empty saved 2 3
check "the frame and \"NEW SAVE\" move on to the second place (got $(framed saved), $(new_save saved))" \
  test "$(framed saved) $(new_save saved)" = "2 2"

check "a click on the saved place frames it (got $(framed first))" test "$(framed first)" = 1
check "Load is no longer veiled" clear_label first $LOAD
check "a click in the third place again frames the second (got $(framed third-again))" test "$(framed third-again)" = 2
check "Save writes the second savegame" test -s "$data/Savegames/savegame01.dat"
check "its screenshot is in the second place, which was framed" harbour saved-again 2
check "the first place keeps its savegame" harbour saved-again 1
check "\"NEW SAVE\" is in the third place now (got $(new_save saved-again))" test "$(new_save saved-again)" = 3

n=$(grep -c 'Demo: no savegame is chosen to load' "$log")
check "Load answers in the log while no savegame is chosen, twice (got $n)" test "$n" -eq 2
check "Save answers in the log while no place is chosen" grep -q 'Demo: no place is chosen to save in' "$log"
check "the player never had to say that no slot was selected" lacks 'no savegame slot is selected' "$log"
check "nothing was loaded" lacks 'Savegame loaded' "$log"

probe_stop
[ $fail -eq 0 ] && echo "demo menu slots: all checks passed"
exit $fail
