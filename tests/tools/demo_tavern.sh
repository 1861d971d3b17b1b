#!/usr/bin/env bash
# Whole-program check of the demo's Tavern: one scripted run of the player (no intro, 40 ms per
# main-loop pass, a fixed seed) in its own HOME and XDG folders, with OpenAL Soft's null driver;
# the dumped frames are read back region by region (tests/tools/ppm_probe.py) and the start
# script's notes are read from the messages log:
# - the tavern door stands at the left of the Harbour's quay, the action text names it, and
#   walking to it takes Wren into the Tavern, where Odo sleeps at his table;
# - "Talk" on Odo: the action text names him, Wren walks to him and wakes him, he sits up and
#   answers in his own (green) font, with his speech playing;
# - the dialog offers Wren's three lines at the top left, the one under the mouse in lamp yellow;
#   asking why the lighthouse is dark brings his answer and the same three lines again; asking for
#   the key brings another answer, the key in the inventory's first slot and the end of the dialog;
# - waking him again, his count of wake-ups has gone up, and the dialog offers only the two lines
#   left; saying goodbye ends it with Odo asleep again;
# - the doorway takes Wren back to the Harbour, at the tavern door.
# Each line is skipped by a click on the verb bar (which does not walk Wren) once its frame is
# dumped: a text shows from the pass it starts in, while speech lasts as long as the machine's real
# time allows, so the checks only look at frames that do not depend on it. KES_KEEP_BOX=1 keeps the
# run's folder (frames, log) for a look. Arguments: the player and the demo game.
set -u
player=$(realpath "$1")
demo=$(realpath "$2")
here=$(dirname "$0")
. "$here/player_run.sh"
fail=0
export KES_MESSAGEBOX_TO_LOG=1 ALSOFT_DRIVERS=null
# Mesa's driver leaks what LeakSanitizer cannot name once it is unloaded.
export ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:abort_on_error=0
box=$(mktemp -d)
trap 'kes_player_cleanup; [ -n "${KES_KEEP_BOX:-}" ] && echo "kept $box" || rm -rf "$box"' EXIT

# Colours of the demo's fonts and pictures (demo.ked, make_tavern_pictures.py, make_odo_frames.py).
WHITE=255,255,255,20        # the action text and the dialog's lines
LAMP=255,210,80,20          # Wren's speech and the dialog line under the mouse
ODO=150,220,170,30          # Odo's speech
CAP=36,44,70,4              # Odo's cap
BRASS=200,164,64,6          # the key item
SCARF=246,200,72,8          # Wren's scarf
WALL=96,62,40,0             # the tavern's planks (also the tavern door's)

# The inputs. The verb bar's talk icon is at (360, 685), Odo's head at (800, 420); the dialog's
# lines start at (43, 26), one every 34 pixels; (500, 700) is the verb bar's empty middle.
cat >"$box/script.txt" <<SCRIPT
3 move 100 500
5 dump harbour.ppm
6 click 100 500
36 dump tavern.ppm
40 click 360 685
42 move 800 420
44 dump talk.ppm
45 click 800 420
124 dump wake.ppm
126 click 500 700
127 dump woken.ppm
136 click 500 700
140 dump dialog.ppm
142 move 150 72
144 dump hover.ppm
146 click 150 72
148 dump ask.ppm
150 click 500 700
151 dump dark.ppm
160 click 500 700
164 dump again.ppm
166 move 150 38
168 click 150 38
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
210 move 150 72
212 click 150 72
216 click 500 700
220 click 500 700
224 dump asleep.ppm
226 click 100 350
330 dump back.ppm
332 quit
SCRIPT
frames="harbour tavern talk wake woken dialog hover ask dark again key given rewoken fewer asleep back"

mkdir -p "$box/home" "$box/data" "$box/config" "$box/work"
(
  cd "$box/work" || exit 1
  HOME=$box/home XDG_DATA_HOME=$box/data XDG_CONFIG_HOME=$box/config \
    KES_TEST_FRAME_MS=40 KES_TEST_SEED=7 KES_TEST_SCRIPT=$box/script.txt \
    player_run 560 "$player" -w -nv "$demo" >"$box/out.txt" 2>"$box/err.txt"
)
rc=$?
echo "the player ran for ${SECONDS}s"
log="$box/data/Kestrune/Kestrune Demo/messages.log"
check "the run ends by the script's quit with exit 0 (got $rc)" test "$rc" -eq 0
for f in $frames; do check "$f.ppm dumped" test -s "$box/work/$f.ppm"; done
check "no error logged" bash -c "! grep -q 'Error' '$log'"
if [ $fail -ne 0 ]; then
  tail -n 30 "$log" "$box/err.txt" 2>/dev/null
  exit 1
fi

# One reader of the dumps for all the questions below: it reads each picture once.
coproc PROBE { python3 "$here/ppm_probe.py" serve; }
exec 8>&"${PROBE[1]}" 9<&"${PROBE[0]}"
probe() {  # probe COMMAND ARGS...: the answer line of ppm_probe.py
  local line
  echo "$*" >&8
  read -r line <&9 || line="error: the probe ended"
  case $line in error:*) echo "probe $1: $line" >&2 ;; esac
  echo "$line"
}
# count FRAME X0 Y0 X1 Y1 COLOUR: how many pixels of the region have the colour
count() { local n; read -r n _ < <(probe match "$box/work/$1.ppm" "$2" "$3" "$4" "$5" "$6"); echo "${n:-0}"; }
# extent FRAME X0 Y0 X1 Y1 COLOUR: "COUNT LEFT TOP RIGHT BOTTOM" of the colour's pixels
extent() { probe match "$box/work/$1.ppm" "$2" "$3" "$4" "$5" "$6"; }
at_least() { test "$1" -ge "$2"; }
at_most() { test "$1" -le "$2"; }
# Odo's speech stands above his head, between y 300 and 350.
speech() { extent "$1" 0 290 1280 360 "$ODO"; }
# line FRAME N COLOUR: pixels of the colour on the dialog's line N (1 to 4)
line() { local top=$((20 + ($2 - 1) * 34)); count "$1" 30 "$top" 730 $((top + 34)) "$3"; }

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

# 3. The dialog: three lines, the one under the mouse lit; asking why the lighthouse is dark
# loops back to the same three lines.
declare -a first
for i in 1 2 3; do
  first[$i]=$(line dialog "$i" "$WHITE")
  check "the dialog's line $i is offered (${first[$i]} white pixels)" at_least "${first[$i]}" 400
done
check "the dialog has three lines" test "$(line dialog 4 "$WHITE")" -eq 0
check "no line is lit before the mouse is over one" test "$(count dialog 30 20 730 160 "$LAMP")" -eq 0
n=$(line hover 2 "$LAMP")
check "the line under the mouse is lit in lamp yellow ($n)" at_least "$n" 400
check "only that line is lit" test "$(line hover 1 "$LAMP")" -eq 0 -a "$(line hover 3 "$LAMP")" -eq 0 \
  -a "$(line hover 1 "$WHITE")" -eq "${first[1]}" -a "$(line hover 3 "$WHITE")" -eq "${first[3]}"
n=$(count ask 0 400 1280 494 "$LAMP")
check "Wren asks her line ($n lamp-yellow pixels)" at_least "$n" 500
check "the dialog is closed while she asks" test "$(count ask 30 20 730 160 "$WHITE")" -eq 0
read -r n l _ r _ < <(speech dark)
dark=$((r - l))
check "Odo answers why the lighthouse is dark ($n green pixels, $dark wide)" at_least "$n" 1500
for i in 1 2 3; do
  check "the dialog loops back: line $i again" test "$(line again "$i" "$WHITE")" -eq "${first[$i]}"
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
check "the dialog has ended" test "$(count given 30 20 730 160 "$WHITE")" -eq 0

# 5. Waking him again: the count in his line has gone up (only the number differs), and the line
# for the key is gone from the dialog.
n=$(probe diff "$box/work/woken.ppm" "$box/work/rewoken.ppm" 0 0 1280 650)
check "Odo's second wake-up line differs from the first only a little: its count ($n pixels)" \
  test "$n" -ge 20 -a "$n" -le 600
check "the first line is gone from the dialog" test "$(line fewer 1 "$WHITE")" -eq "${first[2]}" \
  -a "$(line fewer 2 "$WHITE")" -eq "${first[3]}" -a "$(line fewer 3 "$WHITE")" -eq 0
check "saying goodbye ends the dialog" test "$(count asleep 30 20 730 160 "$WHITE")" -eq 0
n=$(count asleep 740 375 860 400 "$CAP")
check "Odo is asleep again ($n cap pixels low)" at_least "$n" 200

# 6. Back to the Harbour through the doorway, Wren at the tavern door facing the player.
check "the doorway leads back to the Harbour" test "$(count back 20 0 21 1 40,50,110,0)" -eq 1
read -r n l t r b < <(extent back 40 440 160 600 "$SCARF")
check "Wren stands at the tavern door, facing the player ($n scarf pixels at $l,$t)" \
  test "$n" -ge 80 -a "$l" -ge 80 -a "$r" -le 122

# 7. Odo's lines are spoken: the start script notes each of his voices as it starts playing.
voices=$(sed -n 's/.*Message: Demo: Odo speaks (\(.*\)) (kesLua\.cpp.*/\1/p' "$log" | tr '\n' ' ')
want='odo_wake.ogg odo_dark.ogg odo_key.ogg odo_wake.ogg odo_sleep.ogg '
check "Odo's speech plays for each of his lines (got '$voices')" test "$voices" = "$want"

[ $fail -eq 0 ] && echo "demo tavern: all checks passed"
exit $fail
