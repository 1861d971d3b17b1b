#!/usr/bin/env bash
# Whole-program check that the demo game plays as a player sees and hears it. One scripted run of
# the player (no intro, 40 ms per main-loop pass, a fixed seed) in its own HOME and XDG folders,
# with OpenAL Soft's wave writer capturing what is played; the dumped frames are read back region
# by region (tests/tools/ppm_probe.py):
# - Wren walks to a click on the quay, turned the way she walks, her walk frames changing, and
#   stands where the click was; a click to her left turns her round;
# - the gulls flap while the sky around them stays as it was;
# - the sea spray's particles draw;
# - the harbour's music is in the captured sound;
# - the action text (white letters outlined in black) names the gulls under the cursor, and
#   shows nothing over the empty sky;
# - a bookmark saved where Wren stood brings her back there when it is loaded after she walked
#   on, and its file is in the player's data folder.
# Everything it looks at lies above the lowest 130 pixels of the 1280 x 720 game, where the
# game's interfaces draw. KES_KEEP_BOX=1 keeps the run's folder (frames, sound, log) for a look.
# Arguments: the player and the demo game.
set -u
player=$(realpath "$1")
demo=$(realpath "$2")
here=$(dirname "$0")
. "$here/player_run.sh"
. "$here/demo_session.sh"
fail=0
demo_box
# Wren's own colours (make_wren_frames.py) that the harbour picture does not use near her.
scarf=246,200,72,10
hair=92,58,40,10

# The scarf is 20 x 6 pixels, 66 to 60 pixels above her feet, centred on them: "X Y" of her feet.
# She walks left of the crane, and her scarf stays above the interfaces.
feet() { wren_feet "$box/work/$1.ppm" 0 440 560 590; }  # feet FRAME
distance() {  # distance "X Y" X Y: the squared distance
  local x y
  read -r x y <<<"$1"
  echo $(((x - $2) * (x - $2) + (y - $3) * (y - $3)))
}
# Which way she faces, from her hair.
facing() { wren_facing "$box/work/$1.ppm" "$2"; }  # facing FRAME "X Y"
# The shape of her trousers and boots in the 48 x 34 box above her feet: "COUNT DIGEST".
legs() {  # legs FRAME "X Y"
  local x y
  read -r x y <<<"$2"
  [ "$x" = none ] && { echo none; return; }
  probe shape "$box/work/$1.ppm" $((x - 24)) $((y - 34)) $((x + 24)) "$y" 70,74,84,8 36,30,28,8
}

# The wave writer takes its file from OpenAL Soft's configuration (this OpenAL Soft reads no
# environment variable for it).
cat >"$box/alsoft.conf" <<CONF
[general]
drivers = wave
channels = mono
sample-type = int16
frequency = 48000
[wave]
file = $box/sound.wav
CONF

# Wren starts at the quay steps (176, 594), facing the player; the clicks go to the strip of the
# quay above the interfaces. Frames are main-loop passes of 40 ms.
cat >"$box/script.txt" <<SCRIPT
0 move 300 250
30 dump stand.ppm
31 click 480 580
46 dump walk-1.ppm
48 dump walk-2.ppm
50 dump walk-3.ppm
52 dump walk-4.ppm
54 dump walk-5.ppm
90 dump arrived.ppm
94 dump arrived-2.ppm
98 dump arrived-3.ppm
100 save 1
101 click 120 580
103 move 300 250
170 dump elsewhere.ppm
171 load 1
176 dump loaded.ppm
177 move 640 118
180 dump hover.ppm
181 quit
SCRIPT
frames="stand walk-1 walk-2 walk-3 walk-4 walk-5 arrived arrived-2 arrived-3 elsewhere loaded hover"

ALSOFT_CONF=$box/alsoft.conf ALSOFT_DRIVERS=wave KES_TEST_FRAME_MS=40 KES_TEST_SEED=11 KES_TEST_SCRIPT=$box/script.txt \
  demo_player work "$box/out.txt" "$box/err.txt" "$player" -w -nv "$demo"
rc=$?
echo "the player ran for ${SECONDS}s"
probe_start
data="$box/data/Kestrune/Kestrune Demo"
check "the run ends by the script's quit with exit 0 (got $rc)" test "$rc" -eq 0
for f in $frames; do check "$f.ppm dumped" test -s "$box/work/$f.ppm"; done
check "no error logged" lacks 'Error' "$data/messages.log"
if [ $fail -ne 0 ]; then
  tail -n 30 "$data/messages.log" "$box/err.txt" 2>/dev/null
  exit 1
fi

# 1. Wren walks where the player clicks, turned the way she goes, and stops there.
start=$(feet stand)
check "Wren stands at the quay steps at first (her feet at $start)" near "$start" 176 594 4
last=$(distance "$start" 480 580)
walked=()
for i in 1 2 3 4 5; do
  walked+=("$(feet "walk-$i")")
  d=$(distance "${walked[$((i - 1))]}" 480 580)
  check "walking, she comes nearer the click with every dump (walk-$i: ${walked[$((i - 1))]})" \
    test "${walked[$((i - 1))]}" != none -a "$d" -lt "$last"
  last=$d
done
arrived=$(feet arrived)
check "she stops where the click was (her feet at $arrived)" near "$arrived" 480 580 3
for f in arrived-2 arrived-3; do check "she stays there ($f)" test "$(feet "$f")" = "$arrived"; done
check "she faced the player before she walked" test "$(facing stand "$start")" = front
check "she walks facing right, the way she goes (walk-3: $(facing walk-3 "${walked[2]}"))" \
  test "$(facing walk-3 "${walked[2]}")" = right
check "she stands facing right where she stopped" test "$(facing arrived "$arrived")" = right
# Her legs change from walk frame to walk frame, and some walk frames are unlike her standing.
standing=$(legs arrived "$arrived")
walking=$(for i in 0 1 2 3 4; do legs "walk-$((i + 1))" "${walked[$i]}"; done)
check "her legs take at least two poses while she walks" test "$(sort -u <<<"$walking" | wc -l)" -ge 2
check "some walk frames are not her standing frame" test "$(grep -cvxF "$standing" <<<"$walking")" -ge 1

# 2. The gulls flap: of three dumps 160 ms apart, two differ in the flock's region, while the sky
# around it stays the same in all three.
flock="560 88 720 152"
flaps=0
for pair in "arrived arrived-2" "arrived-2 arrived-3"; do
  read -r a b <<<"$pair"
  n=$(probe diff "$box/work/$a.ppm" "$box/work/$b.ppm" $flock)
  [ "$n" -ge 20 ] && flaps=$((flaps + 1))
  for around in "440 40 560 200" "720 40 840 200" "560 40 720 88" "560 152 720 200"; do
    check "the sky around the gulls stays the same ($a, $b: $around)" \
      test "$(probe diff "$box/work/$a.ppm" "$box/work/$b.ppm" $around 8)" -eq 0
  done
done
check "the gulls' frames change ($flaps of 2 pairs of dumps differ)" test "$flaps" -ge 1

# 3. The sea spray: white particles over the sea (the harbour picture has no white there but the
# lighthouse, which is left out), moving from dump to dump.
spray() {  # spray FRAME: "COUNT DIGEST" of the spray's pixels left and right of the lighthouse
  local left right
  left=$(probe shape "$box/work/$1.ppm" 0 360 990 560 255,255,255,20)
  right=$(probe shape "$box/work/$1.ppm" 1070 360 1280 560 255,255,255,20)
  echo "$((${left%% *} + ${right%% *})) ${left#* }${right#* }"
}
for f in arrived arrived-2; do
  read -r n _ < <(spray "$f")
  check "the spray draws ($f: $n spray pixels)" test "$n" -ge 100
done
check "the spray moves" test "$(spray arrived | cut -d' ' -f2)" != "$(spray arrived-2 | cut -d' ' -f2)"

# 4. The music: the wave writer wrote the sound, and it is not silent.
check "the wave writer wrote the sound" test -s "$box/sound.wav"
read -r level samples < <(probe rms "$box/sound.wav")
check "the sound was captured (at least 0.5 s: $samples samples at 48 kHz)" test "${samples:-0}" -ge 24000
check "the harbour's music plays (RMS $level of full scale)" awk -v l="$level" 'BEGIN { exit !(l + 0 >= 0.005) }'

# 5. The action text: the gulls' name under the cursor in the action text's font, white letters
# in a black outline, beside the cursor at (640, 118). Over the empty sky at (300, 250) it names
# nothing (a game with a verb bar may still show the verb there): the name adds the difference.
# The game's cursor itself reaches a few pixels left of and above its hot spot.
read -r sky _ < <(probe outlined "$box/work/arrived.ppm" 280 230 500 300)
read -r n l t r b < <(probe outlined "$box/work/hover.ppm" 620 100 840 170)
check "the gulls' name stands beside the cursor ($n outlined pixels in $l,$t-$r,$b; $sky over the sky)" \
  test "$n" -ge $((sky + 100)) -a "$l" -ge 630 -a "$t" -ge 104
read -r n _ < <(probe outlined "$box/work/arrived.ppm" 620 100 840 170)
check "no text at the gulls while the cursor is over the sky ($n outlined pixels)" test "$n" -eq 0

# 6. The bookmark brings her back.
elsewhere=$(feet elsewhere)
check "after the second click she walked on (her feet at $elsewhere)" near "$elsewhere" 120 580 3
check "walking left she turned left" test "$(facing elsewhere "$elsewhere")" = left
loaded=$(feet loaded)
check "the loaded bookmark puts her back where she was saved (at $loaded, saved at $arrived)" \
  test "$loaded" = "$arrived"
check "she faces right again, as when she was saved" test "$(facing loaded "$loaded")" = right
check "the bookmark's file is in the player's data folder" test -s "$data/Savegames/bookmark01.dat"
check "the script's save is logged" grep -q "Test hook: saved slot 1" "$data/messages.log"
check "the script's load is logged" grep -q "Test hook: loaded slot 1" "$data/messages.log"

# The reader ends with its input.
probe_stop
[ $fail -eq 0 ] && echo "demo play: all checks passed"
exit $fail
