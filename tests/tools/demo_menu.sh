#!/usr/bin/env bash
# Whole-program check of the demo's menu scene. Two scripted runs of the player (no intro, 40 ms
# per main-loop pass, a fixed seed) share one HOME and XDG folders; the dumped frames are read
# back region by region (tests/tools/ppm_probe.py):
# - the first run walks Wren along the quay and opens the menu with Esc: the menu
#   covers the window (the verb bar is hidden), its savegame slots are empty; it selects the first
#   slot and saves, turns the music, effects and speech volumes down (the bars shrink), continues
#   (the Harbour again, Wren where she was), opens the menu again (the slot now shows the saved
#   screenshot of the Harbour taken when the menu first opened, not the menu; the volume bars are
#   drawn at the offsets the start script left them at) and quits from the menu; the volumes are
#   written to config.ini;
# - the second run starts with -s 0 (the menu's slot): Wren stands where she was saved; F5 saves
#   the quick slot (a bookmark), and after she has walked elsewhere F9 loads it; the menu shows the
#   slot's screenshot and the volume bars as they were left.
# KES_KEEP_BOX=1 keeps the runs' folder (frames, logs) for a look.
# Arguments: the player and the demo game.
set -u
player=$(realpath "$1")
demo=$(realpath "$2")
here=$(dirname "$0")
. "$here/player_run.sh"
. "$here/demo_session.sh"
fail=0
demo_box first second
data="$box/data/Kestrune/Kestrune Demo"
log="$data/messages.log"
scarf=246,200,72,10
hair=92,58,40,10

run() {  # run NAME ARGS...: the player with the script $box/NAME.txt, dumping into $box/NAME
  local name=$1 rc
  shift
  KES_TEST_FRAME_MS=40 KES_TEST_SEED=3 KES_TEST_SCRIPT=$box/$name.txt \
    demo_player "$name" "$box/$name.out" "$box/$name.err" "$player" -w -nv "$@" "$demo"
  rc=$?
  check "$name: the run ends with exit 0 (got $rc)" test "$rc" -eq 0
  check "$name: no error logged" lacks 'Error' "$log"
  cp "$log" "$box/$name.log" 2>/dev/null
}
fr() { echo "$box/$1/$2.ppm"; }  # fr RUN FRAME
feet() { wren_feet "$(fr "$1" "$2")" 0 440 1280 640; }
# count RUN FRAME X0 Y0 X1 Y1 R,G,B,TOL: pixels of that colour in the region
count() { local n; read -r n _ < <(probe match "$(fr "$1" "$2")" "$3" "$4" "$5" "$6" "$7"); echo "$n"; }
# level RUN FRAME ROW_TOP: how many columns of a volume bar (x 480 to 680) are lamp yellow
level() { count "$1" "$2" 480 $(($3 + 25)) 680 $(($3 + 26)) 255,210,80,4; }
# slot_shows_harbour RUN FRAME: the first savegame slot (820, 100, 320 x 180) shows the Harbour at a
# quarter of its size: its quay grey in the rows of the quay (y 566 to 650 of the window) and the
# dusk sky above.
slot_shows_harbour() {
  local quay sky
  quay=$(count "$1" "$2" 830 245 1130 260 110,110,115,10)
  sky=$(count "$1" "$2" 830 105 1130 120 40,50,110,40)
  [ "$quay" -ge 3000 ] && [ "$sky" -ge 3000 ]
}
slot_empty() { [ "$(count "$1" "$2" 822 102 1138 278 28,34,80,2)" -ge 50000 ]; }
MENU_TITLE="100 40 760 82 255,210,80,2"  # the menu's title in lamp yellow

# ---- the first run ----
# The menu: Continue (260, 166), Save (260, 236), Load (260, 306), Quit (260, 376); the minus boxes
# of the music, effects and speech bars at x 720, y 466, 536 and 606; the first slot (980, 190).
cat >"$box/first.txt" <<SCRIPT
0 move 640 300
2 click 450 600
4 move 640 300
60 dump before.ppm
62 key escape
72 dump menu.ppm
74 click 980 190
78 click 260 236
84 dump saved.ppm
86 click 720 466
90 click 720 466
94 click 720 536
98 click 720 606
102 click 720 606
106 click 720 606
110 move 600 680
116 dump volumes.ppm
118 click 260 166
120 move 640 300
130 dump continued.ppm
132 key escape
142 dump menu-again.ppm
144 click 260 376
180 dump late.ppm
200 quit
SCRIPT
run first
for f in before menu saved volumes continued menu-again; do
  check "first: $f.ppm dumped" test -s "$(fr first "$f")"
done
if [ $fail -ne 0 ]; then
  tail -n 30 "$box/first.log" "$box/first.err" 2>/dev/null
  exit 1
fi
probe_start

before=$(feet first before)
check "Wren walks along the quay (her feet at $before)" near "$before" 450 600 3
check "before Esc the Harbour's verb bar shows" test "$(count first before 400 690 600 710 28,34,80,2)" -ge 3000
check "Esc opens the menu: its title" test "$(count first menu $MENU_TITLE)" -ge 2000
check "the menu covers the window: no verb bar" test "$(count first menu 400 690 600 710 28,34,80,2)" -eq 0
check "the menu's slots start empty" slot_empty first menu
for kind in "music 440" "effects 510" "speech 580"; do
  read -r name top <<<"$kind"
  n=$(level first menu "$top")
  check "the $name bar starts full ($n columns)" test "$n" -eq 200
done
check "saving in the selected slot writes savegame00.dat" \
  bash -c 'find "$1" -name savegame00.dat | grep -q .' _ "$box"
n=$(level first volumes 440); check "two clicks turn the music down to 80 ($n columns)" test "$n" -eq 160
n=$(level first volumes 510); check "one click turns the effects down to 90 ($n columns)" test "$n" -eq 180
n=$(level first volumes 580); check "three clicks turn the speech down to 70 ($n columns)" test "$n" -eq 140
check "Continue goes back to the Harbour" test "$(count first continued 400 690 600 710 28,34,80,2)" -ge 3000
check "after Continue Wren stands where she was ($(feet first continued))" near "$(feet first continued)" 450 600 3
check "the menu opened again shows the saved slot's screenshot of the Harbour" slot_shows_harbour first menu-again
n=$(level first menu-again 440); check "the menu opened again draws the music bar at 80 ($n columns)" test "$n" -eq 160
n=$(level first menu-again 510); check "the menu opened again draws the effects bar at 90 ($n columns)" test "$n" -eq 180
n=$(level first menu-again 580); check "the menu opened again draws the speech bar at 70 ($n columns)" test "$n" -eq 140
check "the menu's volume changes are logged" grep -q 'Demo: volumes music 80, effects 90, speech 70' "$box/first.log"
check "Quit in the menu ends the run (no frame after it)" test ! -e "$(fr first late)"
ini=$(find "$box" -name config.ini | head -n 1)
check "config.ini is written at exit ($ini)" test -n "$ini"
if [ -n "$ini" ]; then
  for want in "MusicVolume = 80" "SoundVolume = 90" "SpeechVolume = 70"; do
    check "config.ini holds \"$want\"" grep -q "^$want" "$ini"
  done
fi

# ---- the second run: -s 0, the quick load and the quick save ----
cat >"$box/second.txt" <<SCRIPT
0 move 640 300
10 dump loaded.ppm
12 key f5
14 click 100 600
16 move 640 300
76 dump walked.ppm
78 key f9
90 dump quickloaded.ppm
92 key escape
102 dump menu.ppm
104 click 260 166
106 quit
SCRIPT
rm -f "$log"
touch "$box/second.start"
run second -s 0
for f in loaded walked quickloaded menu; do
  check "second: $f.ppm dumped" test -s "$(fr second "$f")"
done
if [ -s "$(fr second menu)" ]; then
  check "-s 0 starts where the menu saved: Wren where she stood ($(feet second loaded))" \
    near "$(feet second loaded)" 450 600 3
  check "she walks elsewhere ($(feet second walked))" near "$(feet second walked)" 100 600 3
  check "F9 loads the quick slot: Wren back where F5 saved it ($(feet second quickloaded))" \
    near "$(feet second quickloaded)" 450 600 3
  check "the menu shows the slot's screenshot of the Harbour" slot_shows_harbour second menu
  n=$(level second menu 440); check "the music bar is as it was left, read from config.ini ($n)" test "$n" -eq 160
  n=$(level second menu 580); check "the speech bar is as it was left ($n)" test "$n" -eq 140
fi
check "F5 saves the quick slot (bookmark00.dat)" bash -c 'find "$1" -name bookmark00.dat -newer "$2" | grep -q .' _ "$box" "$box/second.start"

[ $fail -eq 0 ] && echo "demo menu: all checks passed"
exit $fail
