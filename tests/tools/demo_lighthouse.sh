#!/usr/bin/env bash
# Whole-program check of the demo's lighthouse door and lamp room: two scripted runs of the player
# (no intro, 40 ms per main-loop pass, fixed seeds) in their own HOME and XDG folders; the dumped
# frames are read back region by region (tests/tools/ppm_probe.py) and the script lines of the
# actions from the messages log.
# - Without the key: the action text names the lighthouse door at the tower's foot; "Use" on it
#   sends Wren there, and she finds it locked, the door's condition taking the branch of the
#   keeper's key; "Use" on the tower itself has her say that the way in is the door at its foot.
# - With the key (Odo's dialog in the Tavern): "Use" on the door takes the branch of Wren's key;
#   "Use key with lighthouse" (the tower itself) has her say that the key is for the door at its
#   foot; "Use key with lighthouse door" has her turn it (a line), wait (a pause, in which the door
#   stays shut), open the door (a condition: the shut door gives way to the open doorway) and say so,
#   the key left in the lock (it leaves the inventory as the door opens, and does not come back),
#   and a scene transition takes her into the lamp room at the top, where the lamp stands dark on
#   its plinth; looking at it she says its tank is dry, and L there has her say that the lamp
#   beside her is still dark (not that the lamp up there is); the stairs take her back down to the
#   Harbour, in front of the open door.
# KES_KEEP_BOX=1 keeps the runs' folder (frames, logs) for a look.
# Arguments: the player and the demo game.
set -u
player=$(realpath "$1")
demo=$(realpath "$2")
here=$(dirname "$0")
. "$here/player_run.sh"
. "$here/demo_session.sh"
fail=0
demo_box

# Colours of the demo's fonts and pictures (demo.ked, make_lighthouse_pictures.py,
# make_tavern_pictures.py, make_wren_frames.py).
scarf=246,200,72,10
hair=92,58,40,10
LAMP=255,210,80,6         # Wren's speech (her scarf is a little darker)
WHITE=255,255,255,20      # the action text
DOOR=46,84,70,6           # the lighthouse door's planks
STAIRWELL=22,20,30,6      # the dark stairwell behind the open door
BRASS=200,164,64,20       # the key item
RED=170,40,40,4           # the lamp room's red band
STONE=110,110,115,4       # the lamp room's floor
GLASS=70,80,100,6         # the dark lamp's glass

# The inputs: the verb bar's look icon at (80, 678), its use icon at (220, 678), its talk icon at
# (360, 685), its empty middle at (500, 700) (a click there skips a line and walks no one); the
# inventory's first slot at (695, 685); the lighthouse door at (1030, 518) while the view is at the
# Harbour's left edge, and at (604, 518) once the view has followed Wren to the door and stands
# with her in its middle (about 430 px on; it scrolls once she has stopped talking); Odo's
# head at (800, 420) and the dialog's first line ("I need the lighthouse key.") at (500, 164).
cat >"$box/nokey.txt" <<SCRIPT
3 move 1030 518
6 dump hover.ppm
8 click 220 678
10 click 1030 518
12 move 640 300
165 dump locked.ppm
167 click 500 700
171 dump shut.ppm
220 click 220 678
222 click 604 300
224 move 640 300
232 dump use-tower.ppm
234 quit
SCRIPT
cat >"$box/key.txt" <<SCRIPT
3 move 100 500
6 click 100 500
40 click 360 685
42 move 800 420
45 click 800 420
126 click 500 700
136 click 500 700
142 move 500 164
146 click 500 164
150 click 500 700
160 click 500 700
164 dump given.ppm
166 click 100 350
278 dump back.ppm
282 click 220 678
284 click 1030 518
286 move 640 300
445 dump haskey.ppm
447 click 500 700
480 click 220 678
482 click 695 685
484 click 604 300
486 move 640 300
494 dump key-tower.ppm
496 click 500 700
500 click 220 678
502 click 695 685
504 click 604 518
506 move 640 300
508 dump turns.ppm
510 click 500 700
520 dump pause.ppm
555 dump open.ppm
557 click 500 700
600 dump top.ppm
602 click 80 678
604 click 640 400
606 move 640 300
620 dump lamp.ppm
622 click 500 700
624 key l
632 dump l-dark.ppm
634 click 500 700
637 click 150 595
639 move 640 300
732 dump down.ppm
734 quit
SCRIPT
KES_TEST_FRAME_MS=40 KES_TEST_SEED=3 KES_TEST_SCRIPT=$box/nokey.txt \
  demo_player_alone nokey "$player" -w -nv "$demo"
rc1=$?
KES_TEST_FRAME_MS=40 KES_TEST_SEED=7 KES_TEST_SCRIPT=$box/key.txt \
  demo_player_alone key "$player" -w -nv "$demo"
rc2=$?
echo "the player ran for ${SECONDS}s"
check "the run without the key ends by the script's quit with exit 0 (got $rc1)" test "$rc1" -eq 0
check "the run with the key ends by the script's quit with exit 0 (got $rc2)" test "$rc2" -eq 0
for run in nokey key; do
  check "$run: no error logged" lacks 'Error' "$(log_of "$run")"
done
fr() { echo "$box/$1/work/$2.ppm"; }  # fr RUN FRAME: the dumped frame's path
for f in hover locked shut use-tower; do check "nokey: $f.ppm dumped" test -s "$(fr nokey $f)"; done
for f in given back haskey key-tower turns pause open top lamp l-dark down; do check "key: $f.ppm dumped" test -s "$(fr key $f)"; done
if [ $fail -ne 0 ]; then
  tail -n 30 "$(log_of nokey)" "$(log_of key)" "$box/nokey.err" "$box/key.err" 2>/dev/null
  exit 1
fi

probe_start
count() { region_count "$(fr "$1" "$2")" "$3" "$4" "$5" "$6" "$7"; }
# The door's planks and the stairwell inside the door's frame (22 x 41 pixels, from x 1019 in the
# Harbour), wherever the view stands.
door() { count "$1" "$2" 0 499 1280 540 "$DOOR"; }
stairwell() { count "$1" "$2" 0 499 1280 540 "$STAIRWELL"; }
# scroll RUN FRAME: how far the view stands from the Harbour's left edge, from the door's left edge
scroll() {
  local n l
  read -r n l _ < <(probe match "$(fr "$1" "$2")" 0 499 1280 540 "$DOOR" "$STAIRWELL")
  [ "${n:-0}" -gt 0 ] && echo $((1019 - l)) || echo 0
}
# Wren's speech above her head (below the fishing boat's lamp).
speech() { count "$1" "$2" 0 430 1280 545 "$LAMP"; }

# 1. Without the key.
# "Walk to lighthouse door" would pass the right edge: it stands on the cursor's left, up to the tower.
n=$(count nokey hover 700 505 995 560 "$WHITE")
check "the action text names the lighthouse door under the cursor ($n white pixels)" at_least "$n" 300
n=$(door nokey locked)
check "the lighthouse door stands shut at the tower's foot ($n green pixels)" at_least "$n" 600
n=$(speech nokey locked)
check "Wren, arrived at the door, finds it locked ($n lamp-yellow pixels)" at_least "$n" 300
check "the door's condition takes the branch of the keeper's key" \
  grep -q 'Demo: the lighthouse door is locked, Odo has the key' "$(log_of nokey)"
check "without the key the door stays shut ($(door nokey shut) green pixels)" at_least "$(door nokey shut)" 600
check "without the key it is not unlocked" lacks 'unlocks the lighthouse door' "$(log_of nokey)"
# Her lines at the door, told apart by their widths in her font (DejaVu Sans at 26 pixels;
# tests/tools/text_width.py; line_said reads the frames that f names).
lines=("The way in is this door at the tower's foot." "Not the tower itself: the key is for this door at its foot."
  "That won't work." "There's the lamp, still dark. I have to light it before the boat comes home."
  "The lamp up there is dark. Someone has to light it before the boat comes home.")
mapfile -t widths < <(python3 "$here/text_width.py" /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 26 "${lines[@]}")
f() { fr nokey "$1"; }
check "\"Use lighthouse\" (the tower): the way in is the door at its foot" \
  line_said use-tower "The way in is this door at the tower's foot." 430 545 "$LAMP"
check "the log says that she points to the door" \
  grep -q 'Demo: Wren points to the door at the foot of the lighthouse' "$(log_of nokey)"

# 2. With the key: the locked door's other branch, then the key in the lock.
n=$(count key back 660 658 730 712 "$BRASS")
check "Odo's key is in the inventory's first slot ($n brass pixels)" at_least "$n" 150
check "back on the Harbour the door is shut ($(door key back) green pixels)" at_least "$(door key back)" 600
n=$(speech key haskey)
check "Wren, at the door with the key, finds it locked ($n lamp-yellow pixels)" at_least "$n" 300
check "the door's condition takes the branch of Wren's key" \
  grep -q 'Demo: the lighthouse door is locked, Wren has the key' "$(log_of key)"
f() { fr key "$1"; }
check "\"Use key with lighthouse\" (the tower): the key is for the door at its foot" \
  line_said key-tower "Not the tower itself: the key is for this door at its foot." 430 545 "$LAMP"
check "the log says that she points to the door" \
  grep -q 'Demo: Wren points to the door at the foot of the lighthouse' "$(log_of key)"
n=$(speech key turns)
check "\"Use key with lighthouse door\": Wren turns the key ($n lamp-yellow pixels)" at_least "$n" 300
check "while the key turns the door is shut ($(door key turns) green pixels)" at_least "$(door key turns)" 600
check "the view has followed Wren to the door ($(scroll key turns) px on)" test "$(scroll key turns)" -ge 400
n=$(speech key pause)
check "in the pause after the line no one speaks ($n lamp-yellow pixels)" at_most "$n" 10
check "in the pause the door is still shut ($(door key pause) green pixels)" at_least "$(door key pause)" 600
check "in the pause the door is not open yet ($(stairwell key pause) stairwell pixels)" \
  at_most "$(stairwell key pause)" 0
n=$(stairwell key open)
check "after the pause the door stands open on the dark stairwell ($n pixels)" at_least "$n" 500
n=$(door key open)
check "the open door shows only its edge ($n green pixels)" at_most "$n" 200
n=$(speech key open)
check "Wren says the door is open ($n lamp-yellow pixels)" at_least "$n" 300
# The key stays in the lock: in the inventory while it turns, gone from it once the door is open.
inventory() { count key "$1" 660 658 1160 712 "$BRASS"; }
check "while the key turns it is still in the inventory ($(inventory turns) brass pixels)" \
  at_least "$(inventory turns)" 150
for frame in open top down; do
  check "$frame: the door open, the key has left the inventory ($(inventory $frame) brass pixels)" \
    at_most "$(inventory $frame)" 0
done
check "the unlocking is logged once" test "$(grep -c 'Demo: Wren unlocks the lighthouse door' "$(log_of key)")" -eq 1

# 3. The lamp room at the top of the lighthouse.
n=$(count key top 0 0 1280 40 "$RED")
check "the scene transition shows the lamp room: its red band ($n pixels)" at_least "$n" 40000
n=$(count key top 0 640 1280 650 "$STONE")
check "the lamp room's stone floor ($n pixels)" at_least "$n" 6000
n=$(count key top 616 364 664 444 "$GLASS")
check "the lamp stands dark on its plinth ($n dark-glass pixels)" at_least "$n" 3000
feet=$(wren_feet "$(fr key top)" 0 460 1280 650)
check "Wren arrives at the top of the stairs (her feet at $feet)" near "$feet" 270 600 6
n=$(speech key lamp)
check "looking at the lamp, Wren says its tank is dry ($n lamp-yellow pixels)" at_least "$n" 300
# L in the lamp room, the lamp dark: her line tells the lamp room's, not the Harbour's.
check "L in the lamp room, the lamp dark: there it is, still dark" \
  line_said l-dark "There's the lamp, still dark. I have to light it before the boat comes home." 450 510 "$LAMP"

# 4. Down the stairs: the Harbour again, Wren in front of the open door.
n=$(stairwell key down)
check "down on the Harbour the lighthouse door is still open ($n stairwell pixels)" at_least "$n" 500
feet=$(wren_feet "$(fr key down)" 0 440 1280 650)
x=$((1066 - $(scroll key down)))
check "the stairs take Wren down to the lighthouse door (her feet at $feet, the door's place at $x)" \
  near "$feet" "$x" 578 6
check "she comes out facing the quay" test "$(wren_facing "$(fr key down)" "$feet")" = front

probe_stop
[ $fail -eq 0 ] && echo "demo lighthouse: all checks passed"
exit $fail
