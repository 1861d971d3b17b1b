#!/usr/bin/env bash
# Whole-program check that the demo's lines fit the state they are said in: one scripted run of the
# player (videos on, the intro off in config.ini, 40 ms per main-loop pass, a fixed seed) in its own
# HOME and XDG folders plays the story to its end as demo_ending.sh does; Wren's lines are read back
# from the dumped frames (tests/tools/ppm_probe.py) by their colour and their width in her font
# (DejaVu Sans, 26 pixels; tests/tools/text_width.py), and from the messages log:
# - looking at the lighthouse door with Odo's key in hand, she says that she has the key now (not
#   that Odo has it);
# - while she says that the wick goes into the lamp, the wick has left the inventory;
# - H and the controller's A, pressed while she walks to put the wick in the lamp, wait, and F5,
#   pressed while she says that the wick goes in, waits too; all end with the story: the ending
#   drops them, saying so, F5 saves nothing, the menu after the ending says so in a note, which
#   ends after three seconds, and the game loaded after it starts quiet;
# - Esc in the menu after the ending leaves the menu as it is (there is no game to go back to);
# - the savegame made in the menu after the ending shows the lit lamp room, where it loads (not
#   the ending clip's last picture, "The End"), and once the game goes on, a savegame made in the
#   menu shows the scene it was opened from again (the Harbour);
# - after the ending the game is saved in the menu and loaded again, which takes her back to the
#   lamp room with the lamp burning, with no key in the inventory (it stayed in the lighthouse
#   door's lock): L has her say that the lamp there burns (not that it is dark,
#   nor that it burns up there), H gives the same line (not the wick's), and down on the Harbour
#   the controller's A button and looking at the fishing boat have her say that the light shows the
#   boat home (not that it needs the light);
# - the game loaded there goes on behind the menu: Esc opens the menu with "Continue" in its first
#   place (not "New game") and Esc closes it again;
# - H pressed while she walks, and then F9 (the quick save made just before with F5): the loaded
#   game starts quiet, the note says the quick save is loaded and she says nothing.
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
mkdir -p "$data"
printf 'Intro = No\n' >"$data/config.ini"

LAMP=255,210,80,6                                # Wren's lines (lamp yellow)
GLOWING="255,215,80,6 255,230,80,10 255,245,80,8" # her lines in the lamp room, warmed by its glow
WICK=120,86,40,8                                 # the oiled wick in the inventory
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

# The inputs of demo_ending.sh's whole run (see there), with a look at the lighthouse door once
# Wren is back on the Harbour with the key (the look icon at (80, 678), the door at (1030, 518));
# then, in the menu after the ending (from pass 1064), Esc, and once its note has had its three
# seconds, the first place (980, 190), Save (260, 236) and Load (260, 306); in the lamp room the
# keys L and H and the stairs (150, 595); on the Harbour the controller's A button, a walk to its
# left end (60, 600), and a look at the fishing boat (320, 425) once the view has scrolled back
# there; Esc, the second place (980, 390), Save, and Esc again; at last F5, a walk along the quay
# (600, 600) once the note has gone, H on the way, and F9. H and the controller's A are pressed on
# the walk to the lamp too, and F5 while she says that the wick goes in.
cat >"$box/script.txt" <<SCRIPT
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
442 click 80 678
444 click 1030 518
446 move 640 300
452 dump door-key.ppm
454 click 500 700
456 click 80 678
458 click 650 377
460 move 640 300
486 click 500 700
496 click 220 678
498 click 285 590
500 move 640 300
551 click 500 700
554 click 220 678
556 click 867 685
558 click 695 685
560 move 640 300
566 click 500 700
569 click 220 678
571 click 695 685
573 click 1030 518
575 move 640 300
714 click 500 700
769 click 500 700
811 click 220 678
813 click 695 685
815 click 640 400
817 move 640 250
819 key h
821 controller button a
869 dump lighting.ppm
870 key F5
871 click 500 700
911 click 500 700
1070 dump menu-ended.ppm
1116 key escape
1122 dump menu-escape.ppm
1146 dump menu-quiet.ppm
1150 click 980 190
1154 click 260 236
1158 dump menu-saved.ppm
1160 click 980 190
1164 click 260 306
1184 dump loaded.ppm
1196 key l
1204 dump l-lit.ppm
1206 click 500 700
1210 key h
1218 dump h-lit.ppm
1220 click 500 700
1224 click 150 595
1226 move 640 300
1284 controller button a
1292 dump a-lit.ppm
1294 click 500 700
1298 click 60 600
1300 move 640 300
1424 click 80 678
1426 click 320 425
1428 move 640 300
1436 dump boat-lit.ppm
1438 click 500 700
1440 key escape
1450 click 980 390
1454 click 260 236
1460 dump menu-harbour.ppm
1462 key escape
1472 dump menu-closed.ppm
1474 key F5
1554 click 600 600
1557 key h
1560 key F9
1576 dump f9-loaded.ppm
1578 quit
SCRIPT
frames="door-key lighting menu-ended menu-quiet loaded menu-escape menu-saved l-lit h-lit a-lit boat-lit menu-harbour
  menu-closed f9-loaded"

demo_scripted_run 11 "$player" -w "$demo"
probe_start

lines=("The lighthouse door. Locked, but now I have Odo's key." "The lighthouse door. Locked, and Odo the keeper has the key."
  "In goes the wick, and a match..."
  "The lamp burns up there. The boat will find her way home." "There's the lamp, burning bright. The boat will find her way home."
  "The lamp up there is dark. Someone has to light it before the boat comes home."
  "The rope, soaked in lamp oil: a wick."
  "The boat is coming in. The light shows her the way." "The boat is still far out. It needs the light to find the harbour."
  "The fishing boat. The light will bring her home." "The fishing boat, far out. The lamp must be lit before she's home.")
mapfile -t widths < <(python3 "$here/text_width.py" "$font" 26 "${lines[@]}")
# says FRAME "LINE" Y0 Y1 COLOUR...: Wren's line in the band Y0..Y1 is the given one: its width is
# between 90 and 100 percent of the line's (the drawn line ends without the last letter's spacing)
# and nearer to it than to any other line's.
says() { line_said "$@"; }

check "the lighthouse door with the key in hand: she has Odo's key now" \
  says door-key "The lighthouse door. Locked, but now I have Odo's key." 440 500 "$LAMP"
check "lighting the lamp: she says the wick goes in" says lighting "In goes the wick, and a match..." 460 500 "$LAMP"
n=$(region_count "$(f lighting)" 660 658 1160 712 "$WICK")
check "while she says it, the wick is no longer in the inventory ($n wick pixels)" at_most "$n" 0
# logged_after TEXT... in the log, each text after the one before it.
logged_after() {
  awk -v want="$(printf '%s\n' "$@")" 'BEGIN { n = split(want, w, "\n"); i = 1 }
    i <= n && index($0, w[i]) { i++ } END { exit i <= n }' "$log"
}
# quiet FRAME: no line of hers in the band where she speaks, beside the lamp room's lamp
# (x 540 to 700), which has her colours too.
quiet() {
  local left right
  left=$(region_count "$(f "$1")" 0 400 540 540 "$LAMP" $GLOWING)
  right=$(region_count "$(f "$1")" 700 400 1280 540 "$LAMP" $GLOWING)
  echo "  ($1: $left and $right pixels of a line left and right of the lamp)"
  test "$left" -eq 0 -a "$right" -eq 0
}
check "H and A on the walk to the lamp wait, F5 during her line too, and the ending drops them" logged_after \
  'Demo: key H waits until Wren has arrived' 'Demo: key A waits until Wren has arrived' \
  'Demo: key F5 waits for the keys before it' 'Demo: the lamp is lit' 'Demo: the ending plays' \
  'Demo: the story ends: keys H, A are not said, key F5 is not done'
check "F5, dropped by the ending, saves nothing before the game loaded after it" \
  awk '/Demo: key F5 waits for the keys before it/ { on = 1 } /Savegame loaded/ { exit bad }
    on && /Demo: key F5 has waited|Quick save done/ { bad = 1 } END { exit bad }' "$log"
check "the menu after the ending: the note says that the waiting keys are dropped" \
  quick_note menu-ended "The story ended, waiting keys dropped."
check "and that note ends: 3 s later the menu shows none" \
  eval 'quick_note menu-ended "The story ended, waiting keys dropped." && quick_note menu-quiet'
check "the game loaded after the ending starts quiet: she says nothing" quiet loaded
check "and no hint and no look out for the boat come before L's line" \
  awk '/Demo: the ending plays/ { on = 1 } on && /Demo: (hint|controller A)/ { bad = 1 }
    /Demo: key L, Wren looks at the lighthouse/ { exit bad } END { exit bad }' "$log"
check "the ending has played" grep -q 'Demo: the ending plays' "$log"
n=$(region_count "$(f menu-escape)" 100 40 760 82 255,210,80,2)
check "Esc in the menu after the ending leaves the menu as it is: its title ($n pixels)" at_least "$n" 2000
check "the log does not say that the menu closes before the game saved after the ending is loaded" \
  awk '/Demo: the menu closes/ { if (!loaded) early = 1 } /Savegame loaded/ { loaded = 1 } END { exit early || !loaded }' "$log"
# The savegame's picture in the menu's first place (820, 100, 320 x 180, the window at a quarter of
# its size): the lamp room's red band along its top, not the clip's "The End" in lamp yellow.
n=$(region_count "$(f menu-saved)" 820 100 1140 110 170,40,40,20)
check "the savegame made after the ending shows the lamp room it loads into: its red band ($n pixels)" \
  at_least "$n" 2000
n=$(region_count "$(f menu-saved)" 900 130 1120 190 255,210,80,30)
check "and not the ending's \"The End\" ($n lamp-yellow pixels)" at_most "$n" 200
check "the game saved after the ending is loaded" grep -q 'Savegame loaded' "$log"
n=$(region_count "$(f l-lit)" 660 658 1160 712 200,164,64,20)
check "the loaded game has no key in the inventory: it stayed in the door's lock ($n brass pixels)" at_most "$n" 0
check "L in the lamp room with the lamp burning: there it burns" \
  says l-lit "There's the lamp, burning bright. The boat will find her way home." 460 500 $GLOWING
check "H with the lamp burning: the same line" \
  says h-lit "There's the lamp, burning bright. The boat will find her way home." 460 500 $GLOWING
check "the hint is the look at the lighthouse" grep -q 'Demo: hint Look at the lighthouse' "$log"
check "the controller's A with the lamp burning: the light shows the boat the way" \
  says a-lit "The boat is coming in. The light shows her the way." 455 500 "$LAMP"
check "looking at the fishing boat with the lamp burning: the light will bring her home" \
  says boat-lit "The fishing boat. The light will bring her home." 470 510 "$LAMP"
# The game went on: the savegame made in the menu now shows the Harbour it was opened from, its
# sea across the second place (820, 300, 320 x 180) above the quay, where the lamp room has its
# red band and its floor.
n=$(region_count "$(f menu-harbour)" 820 410 1140 430 30,60,100,12)
check "once the game goes on, a new savegame shows the scene the menu was opened from ($n sea pixels)" \
  at_least "$n" 3000
# The menu's first button: "CONTINUE" or "NEW GAME" in white, each letter 5 x 7 squares of 4 pixels
# from (120, 152); an N has its top left square, a C does not.
label() { probe shape "$(f "$1")" 100 140 420 192 235,235,240,2; }
read -r n1 ended < <(label menu-escape)
read -r n2 going < <(label menu-harbour)
n=$(region_count "$(f menu-harbour)" 120 152 124 156 235,235,240,2)
check "the game loaded after the ending goes on: its menu's first button is no longer the new game's ($n2 label pixels, $n in the top left square)" \
  test "$n1" -ge 300 -a "$n2" -ge 300 -a "$going" != "$ended" -a "$n" -eq 0
n=$(region_count "$(f menu-closed)" 100 40 760 82 255,210,80,2)
check "and Esc closes its menu again: no title ($n pixels)" at_most "$n" 0
check "the log says that the menu closes, once" test "$(grep -c 'Demo: the menu closes' "$log")" -eq 1
check "H on the walk after F5 waits, and F9 drops it" logged_after 'Demo: the note says: Quick save done.' \
  'Demo: key H waits until Wren has arrived' 'Savegame loaded' 'Demo: a game is loaded: key H is not said'
check "the note says the quick save is loaded" quick_note f9-loaded "Quick save loaded."
check "and she says nothing" quiet f9-loaded
check "no hint after the quick save" awk '/Quick save done/ { on = 1 } on && /Demo: hint/ { bad = 1 } END { exit bad }' "$log"

probe_stop
[ $fail -eq 0 ] && echo "demo lines: all checks passed"
exit $fail
