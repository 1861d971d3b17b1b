#!/usr/bin/env bash
# Whole-program check of lighting the lighthouse lamp: one scripted run of the player (no intro,
# 40 ms per main-loop pass, a fixed seed) in its own HOME and XDG folders plays from the start to
# the lit lamp; the dumped frames are read back region by region (tests/tools/ppm_probe.py) and the
# script lines of the actions and of the warm-glow script from the messages log:
# - in the Tavern, Odo gives the key and "Use" on the barrel gives Wren the lamp oil (a condition
#   keeps it to once);
# - back on the Harbour she takes the rope; "Use lamp oil with rope" combines the two items into
#   the oiled wick;
# - with the key she opens the lighthouse door and goes up to the lamp room, where the lamp
#   stands dark and the room has its plain colours;
# - "Use oiled wick with lamp" sends her to the lamp: she puts the wick in (the lamp stays dark
#   for a pause), the lamp is lit (the same lantern with its glass glowing in place of the dark
#   one, the wick gone from the inventory) and the warm-glow script shader lays a warm light over
#   the middle of the room while its walls' far ends keep their colour, and leaves the verb bar
#   and the inventory out, as the Tavern's vignette does;
# - then the ending cut-scene plays (made at build time with two subtitle tracks, English and
#   German; the game shows the English one) and the game goes back to its menu;
# - a savegame made in the lit lamp room, loaded from that menu, shows the room with its glow.
# The log tells that the cut-scene played, and the clip's streams and subtitles are read with
# ffprobe and ffmpeg (demo_ending.sh reads its pictures and subtitle from dumped frames).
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

# Colours of the demo's pictures (make_lighthouse_pictures.py, make_tavern_pictures.py,
# make_interface_pictures.py).
BRASS=200,164,64,20       # the key item
OIL=70,130,150,12         # the lamp oil's tin
ROPE=196,152,84,12        # the rope item
WICK=120,86,40,8          # the oiled wick
GLASS=70,80,100,6         # the dark lamp's glass
WALL=235,230,220,4        # the lamp room's white walls
BAR=28,34,80,2            # the interfaces' dusk blue

# The inputs: the verb bar's use icon at (220, 678), its talk icon at (360, 685), its empty middle
# at (500, 700) (a click there skips a line and walks no one); the inventory's slots at x 695, 781
# and 867 (y 685), which hold the items in the game's order of items (rope, key, lamp oil, wick; the
# key stays in the lighthouse door's lock); Odo's head at (800, 420), the dialog's first line ("I need the lighthouse key.")
# at (500, 164), the barrel at (1040, 430) and the doorway at (100, 350) in the Tavern; the rope at
# (285, 590) and the lighthouse door at (1030, 518) on the Harbour (the view at its left edge); the
# lamp at (640, 400) in the lamp room. Wren walks about 6 px a pass.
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
265 dump oil.ppm
267 click 500 700
270 click 100 350
272 move 640 300
440 dump back.ppm
442 click 220 678
444 click 285 590
446 move 640 300
495 dump rope.ppm
497 click 500 700
500 click 220 678
502 click 867 685
504 click 695 685
506 move 640 300
510 dump wick.ppm
512 click 500 700
515 click 220 678
517 click 695 685
519 click 1030 518
521 move 640 300
660 click 500 700
715 click 500 700
755 dump top.ppm
757 click 220 678
759 click 695 685
761 click 640 400
763 move 640 250
815 dump lighting.ppm
817 click 500 700
855 dump lit.ppm
856 save 7
857 click 500 700
1060 dump menu.ppm
1062 load 7
1070 dump reloaded.ppm
1072 quit
SCRIPT
frames="oil back rope wick top lighting lit menu reloaded"
# Videos stay on for the ending; the intro is switched off in the game's config.ini.
mkdir -p "$box/data/Kestrune/Kestrune Demo"
printf 'Intro = No\n' >"$box/data/Kestrune/Kestrune Demo/config.ini"
KES_TEST_FRAME_MS=40 KES_TEST_SEED=11 KES_TEST_SCRIPT=$box/script.txt \
  demo_player work "$box/out.txt" "$box/err.txt" "$player" -w "$demo"
rc=$?
echo "the player ran for ${SECONDS}s"
log="$box/data/Kestrune/Kestrune Demo/messages.log"
check "the run ends by the script's quit with exit 0 (got $rc)" test "$rc" -eq 0
for f in $frames; do check "$f.ppm dumped" test -s "$(f "$f")"; done
check "no error logged" lacks 'Error' "$log"
if [ $fail -ne 0 ]; then
  tail -n 30 "$log" "$box/err.txt" 2>/dev/null
  exit 1
fi

probe_start
count() { region_count "$(f "$1")" "$2" "$3" "$4" "$5" "$6"; }
slot() { count "$1" $((660 + 86 * ($2 - 1))) 658 $((730 + 86 * ($2 - 1))) 712 "$3"; }  # slot FRAME N COLOUR
logged() { test "$(grep -c "$1" "$log")" -eq "$2"; }  # logged TEXT TIMES

# 1. The lamp oil from the Tavern's barrel, then the rope, combined into the wick.
check "Wren takes the lamp oil from the barrel, once" logged 'Demo: Wren takes the lamp oil' 1
check "the key is in the first slot ($(slot back 1 "$BRASS") brass pixels)" at_least "$(slot back 1 "$BRASS")" 150
check "the lamp oil is in the second slot ($(slot back 2 "$OIL") tin pixels)" at_least "$(slot back 2 "$OIL")" 400
check "the rope is in the first slot ($(slot rope 1 "$ROPE") rope pixels)" at_least "$(slot rope 1 "$ROPE")" 200
check "the lamp oil is in the third slot ($(slot rope 3 "$OIL") tin pixels)" at_least "$(slot rope 3 "$OIL")" 400
check "\"Use lamp oil with rope\" combines them, once" logged 'Demo: Wren soaks the rope in lamp oil' 1
check "the key is in the first slot again ($(slot wick 1 "$BRASS") brass pixels)" at_least "$(slot wick 1 "$BRASS")" 150
n=$(slot wick 2 "$WICK")
check "the oiled wick follows it ($n wick pixels)" at_least "$n" 200
n=$(count wick 660 658 1160 712 "$OIL")
check "the lamp oil has gone from the inventory ($n tin pixels)" at_most "$n" 0
n=$(count wick 660 658 1160 712 "$ROPE")
check "the rope has gone from the inventory ($n rope pixels)" at_most "$n" 0

# 2. The lamp room, dark.
check "Wren opens the lighthouse door" logged 'Demo: Wren unlocks the lighthouse door' 1
n=$(count top 616 364 664 444 "$GLASS")
check "in the lamp room the lamp stands dark ($n dark-glass pixels)" at_least "$n" 3000
n=$(count top 560 60 720 80 "$WALL")
check "the dark lamp room has its plain colours ($n white wall pixels over the lamp)" test "$n" -eq 3200

# 3. The wick in the lamp: a pause, then the lit lamp and its warm glow.
n=$(count lighting 616 364 664 444 "$GLASS")
check "while Wren puts the wick in, the lamp is still dark ($n dark-glass pixels)" at_least "$n" 3000
check "the lamp is lit once" logged 'Demo: the lamp is lit' 1
check "the warm-glow shader is switched on, and again for the loaded room" logged 'Demo: the lamp room glows' 2
n=$(count lit 616 364 664 444 "$GLASS")
check "the dark lamp has given way to the lit one ($n dark-glass pixels)" at_most "$n" 20
n=$(count lit 660 658 1160 712 "$WICK")
check "the wick has gone into the lamp ($n wick pixels in the inventory)" at_most "$n" 0
n=$(count lit 560 60 720 80 "$WALL")
check "the glow warms the wall over the lamp ($n of its pixels keep the plain white)" at_most "$n" 0
read -r n _ < <(probe match "$(f lit)" 560 60 720 80 255,240,220,16)
check "the wall over the lamp turns warm white ($n pixels)" test "$n" -eq 3200
n=$(count lit 0 60 40 80 "$WALL")
check "the walls' far ends keep their colour ($n white pixels)" test "$n" -eq 800
# The inventory's strip below its slots, by the bottom's middle, where the glow would be strongest.
n=$(count lit 660 714 900 720 "$BAR")
check "the glow leaves the inventory its own colour ($n of 1440 pixels)" test "$n" -eq 1440

# A savegame of the lit lamp room, loaded from the menu after the ending, shows the room with its
# warm glow again (the glow's state is the frame's, not the savegame's), the inventory unwarmed.
read -r n _ < <(probe match "$(f reloaded)" 560 60 720 80 255,240,220,16)
check "the lit lamp room loaded from a savegame glows again ($n warm white wall pixels)" test "$n" -eq 3200
n=$(count reloaded 660 714 900 720 "$BAR")
check "the glow of the loaded room leaves the inventory its own colour ($n of 1440 pixels)" test "$n" -eq 1440

# 4. The ending and back to the menu.
check "the ending starts after the lamp is lit" logged 'Demo: the ending plays' 1
check "the ending cut-scene plays" grep -Eq "Movie '.*ending\.mkv' closed: [1-9][0-9]* pictures presented" "$log"
check "no video part is left unplayed" lacks 'was not executed' "$log"
n=$(count menu 100 40 760 82 255,210,80,2)
check "after the ending the menu shows: its title ($n lamp-yellow pixels)" at_least "$n" 2000
clip=$(dirname "$demo")/demo/ending.mkv
tracks=$(ffprobe -v error -select_streams s -show_entries stream=codec_name:stream_tags=language -of csv=p=0 "$clip" |
  tr '\n' ' ')
check "the clip holds two subtitle tracks, English and German ($tracks)" test "$tracks" = "subrip,eng subrip,ger "
check "its English track tells that the boat comes home" \
  bash -c 'ffmpeg -v error -i "$1" -map 0:s:0 -f srt - | grep -q "The fishing boat comes home."' _ "$clip"
check "its German track tells the same" \
  bash -c 'ffmpeg -v error -i "$1" -map 0:s:1 -f srt - | grep -q "Das Fischerboot kehrt heim."' _ "$clip"

probe_stop
[ $fail -eq 0 ] && echo "demo lamp lit: all checks passed"
exit $fail
