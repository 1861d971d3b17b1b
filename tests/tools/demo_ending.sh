#!/usr/bin/env bash
# Whole-program runs of the demo adventure to its ending: scripted runs of the player (no intro,
# 40 ms per main-loop pass, a fixed seed) in their own HOME and XDG folders; each step is read back
# from the dumped frames region by region (tests/tools/ppm_probe.py) and from the lines the game's
# scripts write to the messages log.
#   whole   one run from the start to the ending and back to the menu: Wren walks from the quay
#           into the Tavern, talks to Odo (the dialog, his answer, the key), uses the barrel (the
#           lamp oil), looks at the crane back on the Harbour, takes the rope, combines the lamp
#           oil with it (the oiled wick), uses the key on the lighthouse door, climbs to the lamp
#           room, lights the lamp with the wick, and the ending cut-scene plays (stepped by the
#           frame clock: its pictures, the lit lighthouse and the fishing boat coming home over
#           the sea, and its English subtitles, their widths those of the English lines in the
#           game's action-text font) before the menu comes;
#   resume  a run plays to the lighthouse door, saves in the menu's first slot there and quits
#           from the menu; a short run with -s 0 finds where the loaded view shows the door; a
#           last run starts with -s 0 at the door, its menu shows the slot's screenshot of the
#           Harbour with the door, and it finishes from there: the key in the door, the lamp,
#           the cut-scene and the menu.
# KES_KEEP_BOX=1 keeps the runs' folder (frames, logs) for a look.
# Arguments: the player, the demo game and the part.
set -u
player=$(realpath "$1")
demo=$(realpath "$2")
part=$3
here=$(dirname "$0")
. "$here/player_run.sh"
. "$here/demo_session.sh"
fail=0
demo_box

# Colours of the demo's fonts and pictures (demo.ked, make_*_pictures.py, make_wren_frames.py,
# make_odo_frames.py, make_ending.sh).
scarf=246,200,72,10       # Wren's scarf (wren_feet)
LAMP=255,210,80,6         # Wren's speech
ODO=140,200,155,45        # Odo's speech
LIGHT=255,255,255,40      # the dialog's lines
CAP=36,44,70,4            # Odo's cap
BRASS=170,140,55,40       # the key item, a little darkened by the Tavern's vignette
OIL=70,130,150,12         # the lamp oil's tin
ROPE=196,152,84,12        # the rope item
WICK=120,86,40,8          # the oiled wick
DOOR=46,84,70,6           # the lighthouse door's planks
STAIRWELL=22,20,30,6      # the dark stairwell behind the open door
RED=170,40,40,4           # the lamp room's red band
GLASS=70,80,100,6         # the dark lamp's glass
QUAY=110,110,115,10       # the quay's grey (a slot's frame is the same grey)
SKY=12,16,40,6            # the ending's night sky
SEA=30,60,100,6           # the ending's sea and its swell
SEA_LIGHT=44,78,120,12
TOWER=235,230,220,16      # the ending's lighthouse: its white and red
TOWER_RED=170,40,40,16
HULL=170,50,40,24         # the ending's fishing boat
MENU_TITLE="100 40 760 82 255,210,80,2"

count() { region_count "$(fr "$1" "$2")" "${@:3}"; }                   # count RUN FRAME X0 Y0 X1 Y1 COLOUR...
fr() { echo "$box/$1/work/$2.ppm"; }                                   # fr RUN FRAME: a dump's path
slot() { count "$1" "$2" $((660 + 86 * ($3 - 1))) 658 $((730 + 86 * ($3 - 1))) 712 "$4"; }  # slot RUN FRAME N COLOUR
logged() { test "$(grep -c -- "$2" "$(log_of "$1")")" -eq "$3"; }      # logged RUN TEXT TIMES
# run NAME SCRIPT ARGS...: the player with the script in its own folders (videos on, the
# intro off in its config.ini); the run must end by the script's quit (or the menu's) with 0.
run() {
  local name=$1 script=$2 rc
  shift 2
  mkdir -p "$box/$name/data/Kestrune/Kestrune Demo"
  [ -e "$box/$name/data/Kestrune/Kestrune Demo/config.ini" ] ||
    printf 'Intro = No\n' >"$box/$name/data/Kestrune/Kestrune Demo/config.ini"
  KES_TEST_FRAME_MS=40 KES_TEST_SEED=11 KES_TEST_SCRIPT=$script \
    demo_player_alone "$name" "$player" -w "$@" "$demo"
  rc=$?
  check "$name: the run ends with exit 0 (got $rc)" test "$rc" -eq 0
  check "$name: no error logged" lacks 'Error' "$(log_of "$name")"
}
dumped() {  # dumped RUN FRAME...: every frame was dumped; on failure the log's end and stop
  local name=$1 f
  shift
  for f in "$@"; do check "$name: $f.ppm dumped" test -s "$(fr "$name" "$f")"; done
  if [ $fail -ne 0 ]; then
    tail -n 30 "$(log_of "$name")" "$box/$name.err" 2>/dev/null
    exit 1
  fi
}
# The pass from which the cut-scene takes the main loop (the frame clock's pacing log).
movie_pass() {
  sed -n 's/.*Test hook: from pass \([0-9]*\): a cut-scene video takes the pass.*/\1/p' "$(log_of "$1")" | head -n 1
}
# The ending's subtitle: the outlined white text centred 100 pixels above the bottom,
# "COUNT LEFT TOP RIGHT BOTTOM".
subtitle() { probe outlined "$(fr "$1" "$2")" 200 560 1080 660; }
# The English and German lines' widths in the action-text font (DejaVu Sans, 24 pixels).
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
line_widths() { python3 "$here/text_width.py" "$font" 24 "$@" | tr '\n' ' '; }
close_to() { test "$1" -ge $(($2 - 8)) -a "$1" -le $(($2 + 8)); }  # close_to WIDTH EXPECTED

# The ending cut-scene and the menu after it, read from the frames CLIP1 (1 s into the clip),
# CLIP3 (3 s in), CLIP0 (0.12 s in) and MENU of the run.
check_ending() {
  local name=$1 n n1 n2 l t r b w1 w2 e1 e2 g1 g2 sky sea
  check "$name: the ending plays once" logged "$name" 'Demo: the ending plays' 1
  check "$name: the ending is stepped by the frame clock" logged "$name" 'Test hook: the movie follows the frame clock' 1
  check "$name: the ending's 150 pictures are presented (one more while its sound ends)" \
    grep -Eq "Movie '.*ending\.mkv' closed: 15[01] pictures presented, 0 dropped early, 0 dropped late" "$(log_of "$name")"
  # The clip's night sky (a few stars in it) and sea, fading in from black; the lamp room's warm
  # glow is switched off as the clip starts, so the sky is plain across the middle too.
  sky=$(count "$name" clip1 480 0 800 280 "$SKY")
  check "$name: 1 s into the clip: no glow over the middle of its sky ($sky plain pixels)" at_least "$sky" 89000
  # The lit lighthouse on the quay at the right: its lamp room in lamp yellow (28 x 32 pixels of
  # the clip, drawn twice as large), above its white and red tower.
  n=$(count "$name" clip1 1096 160 1152 224 "$LAMP")
  m=$(count "$name" clip1 1092 240 1156 488 "$TOWER" "$TOWER_RED")
  check "$name: 1 s in, the lighthouse's lamp is lit ($n lamp-yellow pixels over $m of its tower)" \
    test "$n" -ge 3000 -a "$m" -ge 12000
  # The fishing boat comes home from the left over the sea, towards the quay.
  read -r n l _ r _ < <(probe match "$(fr "$name" clip1)" 0 470 1080 560 "$HULL")
  read -r m l3 _ r3 _ < <(probe match "$(fr "$name" clip3)" 0 470 1080 560 "$HULL")
  check "$name: the fishing boat comes home: at 1 s its hull at x $l to $r ($n pixels), at 3 s at x $l3 to $r3 ($m)" \
    test "${n:-0}" -ge 800 -a "${m:-0}" -ge 800 -a "${l:-0}" -ge 200 -a "${r:-0}" -le 420 -a "${l3:-0}" -ge $((${l:-0} + 400))
  sky=$(count "$name" clip1 0 0 160 440 "$SKY")
  sea=$(count "$name" clip1 0 480 160 720 "$SEA" "$SEA_LIGHT")
  check "$name: 1 s into the clip: its night sky and sea ($sky and $sea pixels of the left side)" \
    test "$sky" -ge 70000 -a "$sea" -ge 38000
  sky=$(count "$name" clip0 0 0 160 440 "$SKY")
  sea=$(count "$name" clip0 0 480 160 720 "$SEA")
  check "$name: 0.12 s into the clip it is still fading in ($sky sky, $sea sea pixels)" test "$sky" -eq 0 -a "$sea" -eq 0
  read -r n _ < <(subtitle "$name" clip0)
  check "$name: no subtitle before 0.3 s ($n outlined white pixels)" at_most "$n" 0
  # The English lines, and the German ones for comparison, as wide as the font sets them; the
  # drawn line is a little narrower (no space after its last letter, the font's hinting), so the
  # lines are told apart by their widths' ratio and by width limits.
  read -r e1 e2 _ < <(line_widths "The lamp burns over the harbour." "The fishing boat comes home.")
  read -r g1 g2 _ < <(line_widths "Die Lampe brennt über dem Hafen." "Das Fischerboot kehrt heim.")
  read -r n1 l t r b < <(subtitle "$name" clip1)
  w1=$((r - l))
  check "$name: 1 s in, a line of the subtitle ($n1 outlined white pixels at $l,$t to $r,$b)" \
    test "$n1" -ge 800 -a "$t" -ge 590 -a "$b" -le 660
  check "$name: the subtitle is centred ($l to $r)" test $((l + r - 1280)) -ge -10 -a $((l + r - 1280)) -le 10
  read -r n2 l _ r _ < <(subtitle "$name" clip3)
  w2=$((r - l))
  check "$name: 3 s in, another line ($n2 pixels)" test "$n2" -ge 800
  check "$name: the lines are the English ones: $w1 and $w2 wide (English $e1 and $e2, German $g1 and $g2)" \
    awk -v w1="$w1" -v w2="$w2" -v e1="$e1" -v e2="$e2" -v g1="$g1" -v g2="$g2" 'BEGIN {
      r = w1 / w2
      exit !(w1 >= 0.9 * e1 && w1 <= e1 && w2 >= 0.9 * e2 && w2 <= e2 && (r - e1 / e2) ^ 2 < 0.03 ^ 2 && (r - g1 / g2) ^ 2 > 0.1 ^ 2)
    }'
  n=$(count "$name" menu $MENU_TITLE)
  check "$name: after the ending the menu shows: its title ($n lamp-yellow pixels)" at_least "$n" 2000
}

# The pass of the whole run at which the ending cut-scene starts; in the resumed runs, the pass at
# which Wren has reached the lighthouse door and the pass at which the ending starts after -s 0.
CLIP=899
DOOR_AT=660
CLIP2=254
# door_left RUN FRAME: the left edge of the lighthouse door (its planks, or the stairwell of the
# open door) in the window, wherever the view stands; -1 for none
door_left() { local n l; read -r n l _ < <(probe match "$(fr "$1" "$2")" 0 499 1280 540 "$DOOR" "$STAIRWELL"); echo "${l:--1}"; }

case $part in
whole)
  # The inputs: the verb bar's look icon at (80, 678), its use icon at (220, 678), its talk icon
  # at (360, 685), its empty middle at (500, 700) (a click there skips a line and walks no one);
  # the inventory's slots at x 695, 781 and 867 (y 685), in the game's order of items (rope, key,
  # lamp oil, wick; the key stays in the lighthouse door's lock); the tavern door at (100, 500),
  # Odo's head at (800, 420), the dialog's first line ("I need the lighthouse key.") at (500, 164),
  # the barrel at (1040, 430) and the doorway at (100, 350) in the Tavern; the crane at (650, 377),
  # the rope at (285, 590) and the lighthouse door at (1030, 518) on the Harbour (the view at its
  # left edge); the lamp at (640, 400) in the lamp room. Wren walks about 6 px a pass. The
  # cut-scene's passes are counted from the first one that it takes (CLIP): 0.04 s of the clip a
  # pass.
  cat >"$box/whole.txt" <<SCRIPT
3 move 100 500
4 dump start.ppm
6 click 100 500
11 dump walking.ppm
38 dump tavern.ppm
40 click 360 685
42 move 800 420
45 click 800 420
127 dump woken.ppm
126 click 500 700
136 click 500 700
140 dump dialog.ppm
142 move 500 164
146 click 500 164
150 click 500 700
160 click 500 700
151 dump key.ppm
186 dump given.ppm
190 click 220 678
192 click 1040 430
194 move 640 300
267 click 500 700
270 click 100 350
272 move 640 300
440 dump back.ppm
442 click 80 678
444 click 650 377
446 move 640 300
470 dump crane.ppm
472 click 500 700
482 click 220 678
484 click 285 590
486 move 640 300
535 dump rope.ppm
537 click 500 700
540 click 220 678
542 click 867 685
544 click 695 685
546 move 640 300
550 dump wick.ppm
552 click 500 700
555 click 220 678
557 click 695 685
559 click 1030 518
561 move 640 300
700 click 500 700
752 dump open.ppm
755 click 500 700
795 dump top.ppm
797 click 220 678
799 click 695 685
801 click 640 400
803 move 640 250
855 dump lighting.ppm
857 click 500 700
895 dump lit.ppm
897 click 500 700
$((CLIP + 3)) dump clip0.ppm
$((CLIP + 25)) dump clip1.ppm
$((CLIP + 75)) dump clip3.ppm
1110 dump menu.ppm
1112 quit
SCRIPT
  run whole "$box/whole.txt"
  dumped whole start walking tavern woken dialog key given back crane rope wick open top lighting lit \
    clip0 clip1 clip3 menu
  probe_start
  check "whole: the cut-scene takes the main loop from pass $CLIP (got $(movie_pass whole))" \
    test "$(movie_pass whole)" = "$CLIP"

  # 1. Walk: from her place on the quay towards the tavern door, and in.
  # (Right of the tavern door, whose lamp has her scarf's colour.)
  start=$(wren_feet "$(fr whole start)" 130 440 1280 650)
  walking=$(wren_feet "$(fr whole walking)" 130 440 1280 650)
  read -r x0 _ <<<"$start"
  read -r x1 _ <<<"$walking"
  check "walk: Wren starts on the quay ($start) and walks left towards the tavern door ($walking)" \
    test "$x0" != none -a "$x1" != none && test "$x1" -le $((x0 - 20))
  n=$(count whole tavern 740 375 860 400 "$CAP")
  check "walk: the door takes her into the Tavern, where Odo sleeps ($n cap pixels low)" at_least "$n" 200

  # 2. Talk: Odo wakes and answers, the dialog offers three lines, the line for the key brings his
  # answer and the key.
  n=$(count whole woken 0 290 1280 360 "$ODO")
  check "talk: Odo answers in his own font ($n green pixels)" at_least "$n" 1500
  check "talk: his wake-up speech plays" logged whole 'Demo: Odo speaks (odo_wake.ogg)' 1
  for i in 1 2 3; do
    top=$((148 + (i - 1) * 34))
    n=$(count whole dialog 390 "$top" 780 $((top + 34)) "$LIGHT")
    check "talk: the dialog's line $i is offered ($n white pixels)" at_least "$n" 400
  done
  n=$(count whole key 0 290 1280 360 "$ODO")
  check "talk: Odo answers the question for the key ($n green pixels)" at_least "$n" 1200
  check "talk: his answer for the key is spoken" logged whole 'Demo: Odo speaks (odo_key.ogg)' 1
  n=$(slot whole given 1 "$BRASS")
  check "talk: the key lies in the inventory's first slot ($n brass pixels)" at_least "$n" 150

  # 3. Use: the barrel gives the lamp oil.
  check "use: Wren takes the lamp oil from the barrel, once" logged whole 'Demo: Wren takes the lamp oil' 1
  n=$(slot whole back 2 "$OIL")
  check "use: the lamp oil is in the second slot, back on the Harbour ($n tin pixels)" at_least "$n" 400

  # 4. Look: back on the Harbour, Wren looks at the crane and says so.
  n=$(count whole crane 0 400 1280 545 "$LAMP")
  check "look: Wren speaks of the crane ($n lamp-yellow pixels)" at_least "$n" 300
  check "look: the start script notes that she has seen it" logged whole 'Demo: Wren has seen the crane' 1

  # 5. Take: the rope from the crates.
  n=$(slot whole rope 1 "$ROPE")
  check "take: the rope is in the first slot ($n rope pixels)" at_least "$n" 200
  n=$(count whole rope 262 576 306 602 "$ROPE")
  check "take: the rope is gone from the crates ($n rope pixels)" at_most "$n" 5
  check "take: the start script notes that she has the rope" logged whole 'Demo: Wren has the rope' 1

  # 6. Combine: the lamp oil with the rope gives the oiled wick.
  check "combine: \"Use lamp oil with rope\" soaks the rope, once" logged whole 'Demo: Wren soaks the rope in lamp oil' 1
  n=$(slot whole wick 2 "$WICK")
  check "combine: the oiled wick follows the key ($n wick pixels)" at_least "$n" 200
  n=$(count whole wick 660 658 1160 712 "$OIL")
  m=$(count whole wick 660 658 1160 712 "$ROPE")
  check "combine: the lamp oil ($n) and the rope ($m) have gone from the inventory" test "$n" -eq 0 -a "$m" -eq 0

  # 7. Use the key on the lighthouse door: it opens on the stairwell.
  check "use: Wren unlocks the lighthouse door, once" logged whole 'Demo: Wren unlocks the lighthouse door' 1
  n=$(count whole open 0 499 1280 540 "$STAIRWELL")
  check "use: the door stands open on the dark stairwell ($n pixels)" at_least "$n" 500

  # 8. Climb: the lamp room at the top, the lamp dark.
  n=$(count whole top 0 0 1280 40 "$RED")
  check "climb: the lamp room's red band ($n pixels)" at_least "$n" 40000
  n=$(count whole top 616 364 664 444 "$GLASS")
  check "climb: the lamp stands dark ($n dark-glass pixels)" at_least "$n" 3000

  # 9. Light: the wick in the lamp, a pause, the lamp lit and the room glowing.
  n=$(count whole lighting 616 364 664 444 "$GLASS")
  check "light: while Wren puts the wick in, the lamp is still dark ($n dark-glass pixels)" at_least "$n" 3000
  n=$(count whole lit 616 364 664 444 "$GLASS")
  check "light: the dark lamp has given way to the lit one ($n dark-glass pixels)" at_most "$n" 20
  n=$(count whole lit 660 658 1160 712 "$WICK")
  check "light: the wick has gone into the lamp ($n wick pixels in the inventory)" at_most "$n" 0
  check "light: the lamp is lit once" logged whole 'Demo: the lamp is lit' 1
  check "light: the warm-glow shader is switched on" logged whole 'Demo: the lamp room glows' 1

  # 10. The ending and the menu.
  check_ending whole
  probe_stop
  ;;
resume)
  # The first run: the Tavern (the key, the lamp oil), the rope and the wick as in the whole run,
  # then a walk along the quay to the lighthouse door (the view follows Wren), Esc, the menu's
  # first slot (980, 190), Save (260, 236) and Quit (260, 376).
  cat >"$box/save.txt" <<SCRIPT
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
190 click 220 678
192 click 1040 430
194 move 640 300
267 click 500 700
270 click 100 350
272 move 640 300
442 click 220 678
444 click 285 590
446 move 640 300
497 click 500 700
500 click 220 678
502 click 867 685
504 click 695 685
506 move 640 300
510 dump wick.ppm
512 click 500 700
515 click 1050 585
517 move 640 300
$((DOOR_AT)) dump door.ppm
$((DOOR_AT + 2)) key escape
$((DOOR_AT + 12)) dump menu.ppm
$((DOOR_AT + 14)) click 980 190
$((DOOR_AT + 18)) click 260 236
$((DOOR_AT + 24)) dump saved.ppm
$((DOOR_AT + 26)) click 260 376
$((DOOR_AT + 60)) dump late.ppm
$((DOOR_AT + 80)) quit
SCRIPT
  run save "$box/save.txt"
  dumped save wick door menu saved
  probe_start
  slot_empty=$(count save menu 822 102 1138 278 28,34,80,2)
  check "save: the menu's first slot starts empty ($slot_empty dusk-blue pixels)" at_least "$slot_empty" 50000
  check "save: Save writes the slot's savegame00.dat" bash -c 'find "$1" -name savegame00.dat | grep -q .' _ "$box/save"
  check "save: Quit in the menu ends the run (no frame after it)" test ! -e "$(fr save late)"
  SAVED_DOOR=$(door_left save door)
  door=$(count save door 0 499 1280 540 "$DOOR")
  check "save: Wren has walked to the lighthouse door ($door door pixels; feet $(wren_feet "$(fr save door)" 0 440 1280 650))" \
    test "$door" -ge 600 && near "$(wren_feet "$(fr save door)" 0 440 1280 650)" "$((SAVED_DOOR + 30))" 590 12

  # The same game folders for the next runs (config.ini, the savegame), their own work folders. A
  # short run with -s 0 first finds where the view shows the door once the slot is loaded.
  for name in peek finish; do
    mkdir -p "$box/$name"
    cp -a "$box/save/home" "$box/save/data" "$box/save/config" "$box/$name/"
    rm -f "$(log_of "$name")"
  done
  printf '0 move 640 300\n10 dump loaded.ppm\n12 quit\n' >"$box/peek.txt"
  run peek "$box/peek.txt" -s 0
  dumped peek loaded
  LOADED_DOOR=$(door_left peek loaded)
  check "peek: the door stands in the window after loading (its left edge at $LOADED_DOOR)" \
    test "$LOADED_DOOR" -ge 0 -a "$LOADED_DOOR" -le 1200
  # The last run starts in the slot: Esc shows the menu with the slot's screenshot, Continue
  # (260, 166), then "Use key with lighthouse door" (the door where the peek found it, on its left
  # half: Wren, who the use verb reaches too, stands over its right half), up the stairs, "Use
  # oiled wick with lamp", the ending and the menu.
  cat >"$box/finish.txt" <<SCRIPT
0 move 640 300
10 dump loaded.ppm
12 key escape
22 dump slots.ppm
24 click 260 166
26 move 640 300
30 dump continued.ppm
32 click 220 678
34 click 695 685
36 click $((LOADED_DOOR + 4)) 518
38 move 640 300
50 click 500 700
100 dump open.ppm
102 click 500 700
150 dump top.ppm
152 click 220 678
154 click 695 685
156 click 640 400
158 move 640 250
210 dump lighting.ppm
212 click 500 700
250 dump lit.ppm
252 click 500 700
$((CLIP2 + 3)) dump clip0.ppm
$((CLIP2 + 25)) dump clip1.ppm
$((CLIP2 + 75)) dump clip3.ppm
$((CLIP2 + 210)) dump menu.ppm
$((CLIP2 + 212)) quit
SCRIPT
  run finish "$box/finish.txt" -s 0
  dumped finish loaded slots continued open top lighting lit clip0 clip1 clip3 menu
  feet=$(wren_feet "$(fr finish loaded)" 0 440 1280 650)
  check "finish: -s 0 starts at the lighthouse door (Wren's feet at $feet)" near "$feet" "$((LOADED_DOOR + 30))" 590 12
  # The slot's screenshot at a quarter of the window's size (820, 100, 320 x 180): the quay's
  # grey, the dusk sky and the lighthouse door's green planks where the door stood.
  check "finish: Esc opens the menu: its title" test "$(count finish slots $MENU_TITLE)" -ge 2000
  n=$(count finish slots $((820 + SAVED_DOOR / 4 - 4)) 222 $((820 + SAVED_DOOR / 4 + 12)) 238 46,84,70,12)
  q=$(count finish slots 830 245 1130 260 "$QUAY")
  k=$(count finish slots 830 105 1130 120 40,50,110,40)
  check "finish: the menu's slot shows the Harbour with the door as saved ($n door, $q quay, $k sky pixels)" \
    test "$n" -ge 15 -a "$q" -ge 3000 -a "$k" -ge 3000
  check "finish: Continue goes back to the Harbour at the door" \
    test "$(count finish continued 0 499 1280 540 "$DOOR")" -ge 600
  check "finish: Wren unlocks the lighthouse door" logged finish 'Demo: Wren unlocks the lighthouse door' 1
  n=$(count finish open 0 499 1280 540 "$STAIRWELL")
  check "finish: the door stands open ($n stairwell pixels)" at_least "$n" 500
  n=$(count finish top 0 0 1280 40 "$RED")
  check "finish: up in the lamp room ($n red-band pixels)" at_least "$n" 40000
  n=$(count finish lit 616 364 664 444 "$GLASS")
  check "finish: the lamp is lit ($n dark-glass pixels)" at_most "$n" 20
  check "finish: the lamp is lit once" logged finish 'Demo: the lamp is lit' 1
  check "finish: the cut-scene takes the main loop from pass $CLIP2 (got $(movie_pass finish))" \
    test "$(movie_pass finish)" = "$CLIP2"
  check_ending finish
  probe_stop
  ;;
*)
  echo "unknown part: $part"
  exit 2
  ;;
esac

[ $fail -eq 0 ] && echo "demo ending ($part): all checks passed"
exit $fail
