#!/usr/bin/env bash
# Whole-program check of the demo's Tavern: one scripted run of the player (no intro, 40 ms per
# main-loop pass, a fixed seed) in its own HOME and XDG folders, with OpenAL Soft's null driver;
# the dumped frames are read back region by region (tests/tools/ppm_probe.py) and the start
# script's notes are read from the messages log:
# - the tavern door stands at the left of the Harbour's quay, the action text names it, and
#   walking to it takes Wren into the Tavern, where Odo sleeps at his table;
# - "Talk" on Odo: the action text names him, Wren walks to him and wakes him, he sits up and
#   answers in his own (green) font, with his speech playing: woken the first time, he asks who is
#   there and whether a keeper can't sleep in peace (no count of wake-ups yet);
# - the dialog offers Wren's three lines above the tables, the one under the mouse in lamp yellow;
#   asking why the lighthouse is dark brings his answer and the same three lines again; asking for
#   the key brings another answer, the key in the inventory's first slot and the end of the dialog;
#   Odo, woken, stays sitting up while the lines are offered and while Wren asks, and once he has
#   given the key he sleeps again;
# - waking him again, he counts the wake-ups ("That makes 2 tonight."), and the dialog offers only
#   the two lines left; saying goodbye ends it with Odo asleep again;
# - L in the Tavern, where no lighthouse is in view, has Wren say that she can't see it from in
#   there (not that "the lamp up there" is dark);
# - the doorway takes Wren back to the Harbour, at the tavern door;
# - the game's vignette shader darkens the Tavern's corners and leaves its middle as drawn, and it
#   is off again in the Harbour; F5's note at the top left is left out of it, as the interfaces
#   are, and stays white; the project's copy of the script is the one in vignette.lua.
# Each line is skipped by a click on the verb bar (which does not walk Wren) once its frame is
# dumped: a text shows from the pass it starts in, while speech lasts as long as the machine's real
# time allows, so the checks only look at frames that do not depend on it. KES_KEEP_BOX=1 keeps the
# run's folder (frames, log) for a look. Arguments: the player, the demo game and the demo's source
# folder (games/demo).
set -u
player=$(realpath "$1")
demo=$(realpath "$2")
source=$(realpath "$3")
here=$(dirname "$0")
. "$here/player_run.sh"
. "$here/demo_session.sh"
fail=0
demo_box

# Colours of the demo's fonts and pictures (demo.ked, make_tavern_pictures.py, make_odo_frames.py).
# Away from the middle the Tavern's vignette darkens them, down to a third at the corners: there
# the colours are wider classes, which the dark planks around them do not match.
WHITE=255,255,255,20        # the action text near the middle
LAMP=255,210,80,20          # Wren's speech, near the middle
LIGHT=255,255,255,40        # the dialog's lines (a little darkened)
LIT=255,210,80,40           # the dialog line under the mouse
ODO=140,200,155,45          # Odo's speech
CAP=36,44,70,4              # Odo's cap
BRASS=170,140,55,40         # the key item
SCARF=246,200,72,8          # Wren's scarf
WALL=96,62,40,0             # the tavern's planks (also the tavern door's)

# The inputs. The verb bar's talk icon is at (360, 685), Odo's head at (800, 420); the dialog's
# lines start at (403, 152), one every 34 pixels; (500, 700) is the verb bar's empty middle.
cat >"$box/script.txt" <<SCRIPT
3 move 100 500
5 dump harbour.ppm
6 click 100 500
36 dump tavern.ppm
37 key f5
40 click 360 685
42 move 800 420
44 dump talk.ppm
45 click 800 420
124 dump wake.ppm
126 click 500 700
127 dump woken.ppm
136 click 500 700
140 dump dialog.ppm
142 move 500 198
144 dump hover.ppm
146 click 500 198
148 dump ask.ppm
150 click 500 700
151 dump dark.ppm
160 click 500 700
164 dump again.ppm
166 move 500 164
168 click 500 164
172 click 500 700
173 dump key.ppm
182 click 500 700
186 dump given.ppm
188 click 360 685
190 click 800 420
194 click 500 700
195 dump rewoken.ppm
204 click 500 700
208 dump fewer.ppm
210 move 500 198
212 click 500 198
216 click 500 700
220 click 500 700
224 dump asleep.ppm
226 key l
234 dump l-tavern.ppm
236 click 500 700
238 click 100 350
342 dump back.ppm
344 quit
SCRIPT
frames="harbour tavern talk wake woken dialog hover ask dark again key given rewoken fewer asleep l-tavern back"

KES_TEST_FRAME_MS=40 KES_TEST_SEED=7 KES_TEST_SCRIPT=$box/script.txt \
  demo_player work "$box/out.txt" "$box/err.txt" "$player" -w -nv "$demo"
rc=$?
echo "the player ran for ${SECONDS}s"
log="$box/data/Kestrune/Kestrune Demo/messages.log"
check "the run ends by the script's quit with exit 0 (got $rc)" test "$rc" -eq 0
for f in $frames; do check "$f.ppm dumped" test -s "$box/work/$f.ppm"; done
check "no error logged" lacks 'Error' "$log"
if [ $fail -ne 0 ]; then
  tail -n 30 "$log" "$box/err.txt" 2>/dev/null
  exit 1
fi

probe_start
# count FRAME X0 Y0 X1 Y1 COLOUR: how many pixels of the region have the colour
count() { region_count "$(f "$1")" "$2" "$3" "$4" "$5" "$6"; }
# extent FRAME X0 Y0 X1 Y1 COLOUR: "COUNT LEFT TOP RIGHT BOTTOM" of the colour's pixels
extent() { probe match "$box/work/$1.ppm" "$2" "$3" "$4" "$5" "$6"; }
# Odo's speech stands above his head, between y 300 and 350.
speech() { extent "$1" 0 290 1280 360 "$ODO"; }
# line FRAME N COLOUR: pixels of the colour on the dialog's line N (1 to 4)
line() { local top=$((148 + ($2 - 1) * 34)); count "$1" 390 "$top" 780 $((top + 34)) "$3"; }
# width FRAME N: the width of the dialog's line N (its light pixels), which tells the lines apart
# (the vignette shades them a little differently at different heights); 0 for none
width() {
  local n l r top=$((148 + ($2 - 1) * 34))
  read -r n l _ r _ < <(extent "$1" 390 "$top" 780 $((top + 34)) "$LIGHT")
  [ "${n:-0}" -gt 0 ] && echo $((r - l)) || echo 0
}
same() { test "$1" -gt 0 -a "$(( $1 > $2 ? $1 - $2 : $2 - $1 ))" -le 2; }  # same WIDTH WIDTH
# Odo's answers to a wake-up, told apart by their widths in his font (DejaVu Sans, 26 pixels;
# tests/tools/text_width.py; "1" and "2" are as wide): says FRAME "LINE" finds the given one above his
# head (line_said).
lines=("Hrmph... who's there? Can't a keeper sleep in peace?" "Hrmph... who's there? Woken again! That makes 2 tonight.")
mapfile -t widths < <(python3 "$here/text_width.py" /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 26 "${lines[@]}")
says() { line_said "$1" "$2" 290 360 "$ODO"; }

# 1. The tavern door on the quay, and the way in.
check "the tavern door stands at the left of the quay" test "$(count harbour 45 520 46 521 "$WALL")" -eq 1
n=$(count harbour 215 485 340 520 "$WHITE")
check "the action text names the tavern door ($n white pixels past \"Walk to\")" at_least "$n" 150
check "walking to the door shows the Tavern" test "$(count tavern 600 300 601 301 "$WALL")" -eq 1
n=$(count tavern 740 375 860 400 "$CAP")
check "Odo sleeps with his head on the table ($n cap pixels low)" at_least "$n" 200
check "no one speaks yet" test "$(count tavern 0 290 1280 360 "$ODO")" -eq 0

# 2. Talking to Odo wakes him.
n=$(count talk 812 400 1000 445 "$WHITE")
check "the action text reads \"Talk to Odo\" ($n white pixels)" at_least "$n" 300
n=$(count wake 0 400 1280 494 "$LAMP")
check "Wren, arrived at Odo's table, calls him ($n lamp-yellow pixels)" at_least "$n" 300
read -r n l _ r _ < <(speech woken)
check "Odo answers in his own font ($n green pixels)" at_least "$n" 1500
woke=$((r - l))
n=$(count woken 740 330 860 362 "$CAP")
check "Odo sits up to answer ($n cap pixels high)" at_least "$n" 200
check "woken the first time, he asks whether a keeper can't sleep in peace (no count yet)" \
  says woken "Hrmph... who's there? Can't a keeper sleep in peace?"

# 3. The dialog: three lines, the one under the mouse lit; asking why the lighthouse is dark
# loops back to the same three lines.
declare -a first
for i in 1 2 3; do
  n=$(line dialog "$i" "$LIGHT")
  first[$i]=$(width dialog "$i")
  check "the dialog's line $i is offered ($n white pixels, ${first[$i]} wide)" at_least "$n" 400
done
check "the dialog's three lines differ (widths ${first[*]})" \
  test "${first[1]}" -ne "${first[2]}" -a "${first[2]}" -ne "${first[3]}" -a "${first[3]}" -ne "${first[1]}"
check "the dialog has three lines" test "$(line dialog 4 "$LIGHT")" -eq 0
check "no line is lit before the mouse is over one" test "$(count dialog 390 148 780 284 "$LIT")" -eq 0
n=$(line hover 2 "$LIT")
check "the line under the mouse is lit in lamp yellow ($n)" at_least "$n" 400
check "only that line is lit" test "$(line hover 1 "$LIT")" -eq 0 -a "$(line hover 3 "$LIT")" -eq 0 \
  -a "$(line hover 1 "$LIGHT")" -eq "$(line dialog 1 "$LIGHT")" -a "$(line hover 3 "$LIGHT")" -eq "$(line dialog 3 "$LIGHT")"
n=$(count ask 0 400 1280 494 "$LAMP")
check "Wren asks her line ($n lamp-yellow pixels)" at_least "$n" 500
check "the dialog is closed while she asks" test "$(count ask 390 148 780 284 "$LIGHT")" -eq 0
# Odo stays awake through the dialog: sitting up (his cap high, none of it low on the table) while
# its lines are offered, while the mouse lights one and while Wren asks.
for frame in dialog hover ask again; do
  high=$(count "$frame" 740 330 860 362 "$CAP") low=$(count "$frame" 740 375 860 400 "$CAP")
  check "$frame: Odo sits up, awake ($high cap pixels high, $low low)" test "$high" -ge 200 -a "$low" -eq 0
done
read -r n l _ r _ < <(speech dark)
dark=$((r - l))
check "Odo answers why the lighthouse is dark ($n green pixels, $dark wide)" at_least "$n" 1500
for i in 1 2 3; do
  check "the dialog loops back: line $i again" same "$(width again "$i")" "${first[$i]}"
done

# 4. Asking for the key: another answer, the key in the inventory, the dialog ended.
read -r n l _ r _ < <(speech key)
key=$((r - l))
check "Odo answers the question for the key ($n green pixels, $key wide)" at_least "$n" 1200
check "the three answers are different lines (widths $woke, $dark, $key)" \
  test "$woke" -ne "$dark" -a "$dark" -ne "$key" -a "$key" -ne "$woke"
check "the inventory is empty before he gives the key" test "$(count key 660 658 730 712 "$BRASS")" -eq 0
n=$(count given 660 658 730 712 "$BRASS")
check "the key lies in the inventory's first slot ($n brass pixels)" at_least "$n" 200
check "the dialog has ended" test "$(count given 390 148 780 284 "$LIGHT")" -eq 0
n=$(count given 740 375 860 400 "$CAP")
check "he has given the key and sleeps again ($n cap pixels low)" at_least "$n" 200

# 5. Waking him again: now he counts the wake-ups, and the line for the key is gone from the dialog.
check "woken again, Odo counts: \"That makes 2 tonight.\"" says rewoken "Hrmph... who's there? Woken again! That makes 2 tonight."
n=$(probe diff "$box/work/woken.ppm" "$box/work/rewoken.ppm" 0 290 1280 360)
check "his second wake-up line is another than the first ($n pixels differ)" at_least "$n" 600
check "the first line is gone from the dialog (widths $(width fewer 1), $(width fewer 2))" \
  same "$(width fewer 1)" "${first[2]}" && check "the second line moved up" same "$(width fewer 2)" "${first[3]}"
check "two lines are left" test "$(line fewer 3 "$LIGHT")" -eq 0
check "saying goodbye ends the dialog" test "$(count asleep 390 148 780 284 "$LIGHT")" -eq 0
n=$(count asleep 740 375 860 400 "$CAP")
check "Odo is asleep again ($n cap pixels low)" at_least "$n" 200

# 6. L in the Tavern: Wren's line (lamp yellow, which the vignette darkens a little away from the
# middle) above her head at Odo's table is the Tavern's own, told apart from the others by its width.
wren=$(for k in 100 90 80 70 60; do printf '%d,%d,%d,8 ' $((255 * k / 100)) $((210 * k / 100)) $((80 * k / 100)); done)
lines=("I can't see the lighthouse from in here. Its lamp is still dark."
  "I can't see the lighthouse from in here, but its lamp is burning."
  "The lamp up there is dark. Someone has to light it before the boat comes home.")
mapfile -t widths < <(python3 "$here/text_width.py" /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 26 "${lines[@]}")
check "L in the Tavern: she can't see the lighthouse from in there, its lamp still dark" \
  line_said l-tavern "I can't see the lighthouse from in here. Its lamp is still dark." 400 480 $wren
check "the log notes the key L" grep -q 'Demo: key L, Wren looks at the lighthouse' "$log"

# 7. Back to the Harbour through the doorway, Wren at the tavern door facing the player.
check "the doorway leads back to the Harbour" test "$(count back 20 0 21 1 40,50,110,0)" -eq 1
read -r n l t r b < <(extent back 40 440 160 600 "$SCARF")
check "Wren stands at the tavern door, facing the player ($n scarf pixels at $l,$t)" \
  test "$n" -ge 80 -a "$l" -ge 80 -a "$r" -le 122

# 8. The vignette: the Tavern's planks keep their colour in the middle (above) and are darkened to
# about a third at the corner (the top right, planks in make_tavern_pictures.py); the Harbour's
# corner keeps its colour (above).
read -r _ r g b < <(python3 - "$box/work/tavern.ppm" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
i = 16 + (60 * 1280 + 1260) * 3
print("corner", *data[i:i + 3])
PY
)
check "the vignette darkens the Tavern's corner (planks 96 62 40 shown as $r $g $b)" \
  test "$r" -ge 15 -a "$r" -le 50 -a "$g" -le 35 -a "$b" -le 25
check "the vignette leaves the Tavern's middle as drawn" test "$(count woken 600 300 601 301 "$WALL")" -eq 1
check "F5 in the Tavern puts up its note" grep -q 'Demo: the note says: Quick save done. F9 loads it.' "$log"
read -r n l _ r _ < <(probe outlined "$(f talk)" 0 0 900 56)
check "the note at the top left keeps its white in the vignette's dark corner ($n white outlined pixels)" \
  at_least "${n:-0}" 800
check "the project runs the vignette script of vignette.lua" python3 - "$source/demo.ked" "$source/vignette.lua" <<'PY'
import html
import re
import sys
# The attribute as written (the project keeps the script's line breaks in it), its entities undone.
project = open(sys.argv[1], newline="").read().replace("\r\n", "\n")
found = re.search(r'<Script name="Vignette" [^>]*?ScriptScript="([^"]*)"', project)
lua = open(sys.argv[2]).read()
sys.exit(0 if found and html.unescape(found.group(1)).strip() == lua.strip() else 1)
PY

# 9. Odo's lines are spoken: the start script notes each of his voices as it starts playing.
voices=$(sed -n 's/.*Message: Demo: Odo speaks (\(.*\)) (kesLua\.cpp.*/\1/p' "$log" | tr '\n' ' ')
want='odo_wake.ogg odo_dark.ogg odo_key.ogg odo_wake.ogg odo_sleep.ogg '
check "Odo's speech plays for each of his lines (got '$voices')" test "$voices" = "$want"

[ $fail -eq 0 ] && echo "demo tavern: all checks passed"
exit $fail
