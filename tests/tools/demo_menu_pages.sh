#!/usr/bin/env bash
# Whole-program check that the demo's menu always has a place for a new savegame: one scripted run
# of the player (no intro, 40 ms per main-loop pass, a fixed seed) in its own HOME and XDG folders,
# starting without savegames; the dumped frames are read back region by region
# (tests/tools/ppm_probe.py), the savegame folder and the start script's notes in the messages log
# are read too:
# - three savegames fill the menu's three places: "NEW SAVE" is nowhere, and an arrow beside the
#   places points to a later page (none to an earlier one);
# - the menu opened again with those three savegames opens on the page after them, where "NEW SAVE"
#   stands in the first place, with an arrow back; the arrow back shows the three again;
# - the arrow pages on: "NEW SAVE" stands in the first place of the new page, and an arrow back;
#   a click in it and Save write the fourth savegame (savegame03.dat), whose screenshot shows
#   there;
# - the arrow back shows the first three savegames again, with the arrow on.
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

WHITE=235,235,240,2 # "NEW SAVE" and the arrows' triangles

# The menu: Save (260, 236); the places (320 x 180) at (820, 100), (820, 300) and (820, 500), their
# middles at (980, 190), (980, 390) and (980, 590); beside them the arrows (40 x 40) to earlier
# savegames at (1160, 100) and to later ones at (1160, 640).
cat >"$box/script.txt" <<SCRIPT
0 move 640 300
10 key escape
20 click 980 190
24 click 260 236
30 click 980 390
34 click 260 236
40 click 980 590
44 click 260 236
50 dump three.ppm
52 key escape
56 key escape
58 move 640 100
62 dump reopened.ppm
64 click 1180 120
66 move 640 100
70 click 1180 660
74 move 640 100
78 dump later.ppm
80 click 980 190
84 click 260 236
90 dump fourth.ppm
92 click 1180 120
94 move 640 100
98 dump earlier.ppm
100 quit
SCRIPT
frames="three reopened later fourth earlier"

demo_scripted_run 5 "$player" -w -nv "$demo"
probe_start

place_top() { echo $((100 + 200 * ($1 - 1))); }
# new_save FRAME: the places that show "NEW SAVE", e.g. "1", or "none"
new_save() {
  local p out="" n
  for p in 1 2 3; do
    n=$(region_count "$(f "$1")" 830 $(($(place_top "$p") + 70)) 1130 $(($(place_top "$p") + 110)) "$WHITE")
    [ "$n" -ge 400 ] && out="$out$p"
  done
  echo "${out:-none}"
}
# shots FRAME: the places that show a screenshot of the Harbour (its quay grey and dusk sky)
shots() {
  local p out="" top quay sky
  for p in 1 2 3; do
    top=$(place_top "$p")
    quay=$(region_count "$(f "$1")" 830 $((top + 145)) 1130 $((top + 160)) 110,110,115,10)
    sky=$(region_count "$(f "$1")" 830 $((top + 5)) 1130 $((top + 20)) 40,50,110,40)
    [ "$quay" -ge 3000 ] && [ "$sky" -ge 3000 ] && out="$out$p"
  done
  echo "${out:-none}"
}
# arrows FRAME: which arrows show beside the places: "earlier", "later", "both" or "none"
arrows() {
  local up down
  up=$(region_count "$(f "$1")" 1160 100 1200 140 "$WHITE")
  down=$(region_count "$(f "$1")" 1160 640 1200 680 "$WHITE")
  if [ "$up" -ge 100 ] && [ "$down" -ge 100 ]; then echo both
  elif [ "$up" -ge 100 ]; then echo earlier
  elif [ "$down" -ge 100 ]; then echo later
  else echo none
  fi
}

check "three savegames fill the three places (got $(shots three))" test "$(shots three)" = 123
check "with them, \"NEW SAVE\" is nowhere on the page (got $(new_save three))" test "$(new_save three)" = none
check "an arrow points to a later page (got $(arrows three))" test "$(arrows three)" = later
check "the menu opened again with them shows \"NEW SAVE\" in the first place (got $(new_save reopened))" \
  test "$(new_save reopened)" = 1
check "on the page after the three savegames (got $(shots reopened))" test "$(shots reopened)" = none
check "with an arrow back to them (got $(arrows reopened))" test "$(arrows reopened)" = earlier
check "the log says so" grep -q 'Demo: menu slots: 3 savegames, no place chosen, shown from savegame 4' "$log"
check "the arrow pages on: \"NEW SAVE\" in the first place (got $(new_save later))" test "$(new_save later)" = 1
check "the new page shows no savegame (got $(shots later))" test "$(shots later)" = none
check "and an arrow back (got $(arrows later))" test "$(arrows later)" = earlier
check "Save there writes the fourth savegame" test -s "$data/Savegames/savegame03.dat"
check "its screenshot shows in the first place of the page (got $(shots fourth))" test "$(shots fourth)" = 1
check "the next new savegame would go into the second place (got $(new_save fourth))" test "$(new_save fourth)" = 2
check "the log says so" grep -q 'Demo: menu slots: 4 savegames, the savegame in place 1 chosen, shown from savegame 4' "$log"
check "the arrow back shows the first three savegames (got $(shots earlier))" test "$(shots earlier)" = 123
check "with the arrow on again (got $(arrows earlier))" test "$(arrows earlier)" = later

probe_stop
[ $fail -eq 0 ] && echo "demo menu pages: all checks passed"
exit $fail
