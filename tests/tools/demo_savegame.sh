#!/usr/bin/env bash
# Whole-program check that a savegame brings the demo game back as it was saved. Two scripted runs
# of the player (no intro, 40 ms per main-loop pass, a fixed seed) share one HOME and XDG folders;
# the dumped frames are read back region by region (tests/tools/ppm_probe.py) and the start
# script's log lines are read from the messages log:
# - the first run walks Wren to the front of the quay and up it to its back (she faces away from
#   the player), has her look at the
#   gulls (a line, a pause of 2 s, a second line) and rings the bell once, and saves bookmark 1
#   in the middle of the pause; it goes on (the second line comes, Wren walks elsewhere, looks at
#   the crane, the bell rings again, a hint is asked for) and loads bookmark 1: Wren stands where
#   she was saved, facing away, the pause goes on from where it was (the second line comes as
#   long after the load as it came after the save, not a whole pause later), and the start
#   script's table wrenHasSeen is as it was saved (the hint is the goal again, not the next one,
#   and the bell's count goes on from one);
# - the second run starts the player with -s 1 and finds the same: Wren where she was saved,
#   the pause going on, wrenHasSeen as saved.
# KES_KEEP_BOX=1 keeps the runs' folder (frames, logs) for a look.
# Arguments: the player and the demo game.
set -u
player=$(realpath "$1")
demo=$(realpath "$2")
here=$(dirname "$0")
. "$here/player_run.sh"
. "$here/demo_session.sh"
fail=0
demo_box play start
data="$box/data/Kestrune/Kestrune Demo"
log="$data/messages.log"

run() {  # run NAME ARGS...: the player with the script $box/NAME.txt, dumping into $box/NAME
  local name=$1 rc
  shift
  KES_TEST_FRAME_MS=40 KES_TEST_SEED=11 KES_TEST_SCRIPT=$box/$name.txt \
    demo_player "$name" "$box/$name.out" "$box/$name.err" "$player" -w -nv "$@" "$demo"
  rc=$?
  check "$name: the run ends by the script's quit with exit 0 (got $rc)" test "$rc" -eq 0
  check "$name: no error logged" lacks 'Error' "$log"
  cp "$log" "$box/$name.log" 2>/dev/null
}

probe_start

# Wren's own colours (make_wren_frames.py). Her scarf is 20 x 6 pixels, 66 to 60 pixels above her
# feet, centred on them; her lines are lamp yellow, which the scarf's colour test also takes, so
# her place is read from frames without a line. "X Y" of her feet, or none.
scarf=246,200,72,10
hair=92,58,40,10
feet() { wren_feet "$box/$1/$2.ppm" 0 360 560 600; }  # feet RUN FRAME
# Which way she faces, from her hair.
facing() { wren_facing "$box/$1/$2.ppm" "$3"; }  # facing RUN FRAME "X Y"
# Which of her lines about the gulls stands above her where she was saved (her feet at 100, 574 at
# the back of the quay: the lines stand from y 460 on, above her scarf at y 513): none, first ("Gulls, nothing but gulls.") or
# second ("Not one of them has seen the boat yet.", which reaches further right).
line() {  # line RUN FRAME
  local n l t r b
  read -r n l t r b < <(probe match "$box/$1/$2.ppm" 0 440 900 508 255,210,80,20)
  if ! [ "$n" -ge 300 ] 2>/dev/null; then echo none
  elif [ "$r" -lt 400 ]; then echo first
  else echo second
  fi
}
# The start script's log lines ("Demo: ..."), joined by "|".
messages() { sed -n 's/.*Message: Demo: \(.*\) (kesLua\.cpp.*/\1/p' "$1" | tr '\n' '|'; }

# ---- the first run: play, save, go on, load ----
# Wren starts at the quay steps (240, 600). The look verb is at (80, 678), the gulls at (640, 120),
# the crane at (650, 377); a click on the verb bar's empty middle (500, 700) ends a line. Her first
# line about the gulls lasts about 80 passes, the pause 50: the save at 175 falls into the pause
# (about 20 passes into it), and the second line comes about 30 passes after the save or the load.
cat >"$box/play.txt" <<SCRIPT
0 move 300 250
2 click 100 644
4 move 300 250
10 key b
40 click 100 574
42 move 300 250
46 dump walking.ppm
60 dump up.ppm
70 click 80 678
72 click 640 120
120 dump first.ppm
174 dump saved.ppm
175 save 1
195 dump on-20.ppm
215 dump on-40.ppm
220 click 500 700
226 click 120 600
230 key b
270 click 80 678
272 click 650 377
290 click 500 700
300 key h
310 click 500 700
320 dump elsewhere.ppm
330 load 1
331 dump loaded.ppm
350 dump loaded-20.ppm
370 dump loaded-40.ppm
375 click 500 700
385 key h
395 click 500 700
405 key b
410 quit
SCRIPT
run play
for f in walking up first saved on-20 on-40 elsewhere loaded loaded-20 loaded-40; do
  check "play: $f.ppm dumped" test -s "$box/play/$f.ppm"
done
if [ $fail -ne 0 ]; then
  tail -n 30 "$box/play.log" "$box/play.err" 2>/dev/null
  exit 1
fi

# Wren walks up the quay, away from the player, and stands there facing away.
walking=$(feet play walking)
up=$(feet play up)
read -r _ y <<<"$walking"
check "Wren walks up the quay (her feet at $walking)" test "$walking" != none -a "${y:-0}" -lt 640 -a "${y:-0}" -gt 578
check "walking up, she faces away from the player ($(facing play walking "$walking"))" \
  test "$(facing play walking "$walking")" = back
check "she stands where the click was (her feet at $up)" near "$up" 100 574 3
check "she stands facing away from the player ($(facing play up "$up"))" test "$(facing play up "$up")" = back

# The look at the gulls: the first line, the pause (saved in it), the second line.
check "looking at the gulls, Wren says her first line ($(line play first))" test "$(line play first)" = first
check "the game is saved in the pause between her lines ($(line play saved))" test "$(line play saved)" = none
check "20 passes after the save the pause goes on ($(line play on-20))" test "$(line play on-20)" = none
check "40 passes after the save the second line has come ($(line play on-40))" test "$(line play on-40)" = second

# After the load: Wren back where she was saved, facing away; the pause goes on from where it was.
elsewhere=$(feet play elsewhere)
check "before the load she had walked elsewhere (her feet at $elsewhere)" near "$elsewhere" 120 600 3
loaded=$(feet play loaded)
check "the load puts her back where she was saved (at $loaded, saved at $up)" test "$loaded" = "$up"
check "she faces away again, as when she was saved ($(facing play loaded "$loaded"))" \
  test "$(facing play loaded "$loaded")" = back
check "right after the load the pause goes on, no line ($(line play loaded))" test "$(line play loaded)" = none
check "20 passes after the load the pause still goes on ($(line play loaded-20))" test "$(line play loaded-20)" = none
check "40 passes after the load (before a whole new pause) the second line has come ($(line play loaded-40))" \
  test "$(line play loaded-40)" = second

# wrenHasSeen: saved with the bell rung once and the crane not seen; the load brings that back.
got=$(messages "$box/play.log")
want='start script ran|the bell rings (1)|the bell rings (2)|Wren has seen the crane|hint Think of the goal|'
want+='hint Think of the goal|the bell rings (2)|'
check "the start script's table is as saved after the load (got '$got')" test "$got" = "$want"
check "the bookmark's file is in the player's data folder" test -s "$data/Savegames/bookmark01.dat"
check "the script's save is logged" grep -q "Test hook: saved slot 1" "$box/play.log"
check "the script's load is logged" grep -q "Test hook: loaded slot 1" "$box/play.log"

# ---- the second run: -s 1 starts the game from the saved bookmark ----
cat >"$box/start.txt" <<SCRIPT
0 move 300 250
2 dump begun.ppm
20 dump begun-20.ppm
40 dump begun-40.ppm
45 click 500 700
55 key h
65 click 500 700
75 key b
80 quit
SCRIPT
run start -s 1
for f in begun begun-20 begun-40; do check "start: $f.ppm dumped" test -s "$box/start/$f.ppm"; done
check "the savegame is loaded at start-up" grep -q "Savegame loaded: " "$box/start.log"
begun=$(feet start begun)
check "-s 1 starts with Wren where she was saved (at $begun, saved at $up)" test "$begun" = "$up"
check "she faces away, as when she was saved ($(facing start begun "$begun"))" \
  test "$(facing start begun "$begun")" = back
check "the pause goes on at start-up ($(line start begun), $(line start begun-20))" \
  test "$(line start begun)" = none -a "$(line start begun-20)" = none
check "40 passes in the second line has come ($(line start begun-40))" test "$(line start begun-40)" = second
got=$(messages "$box/start.log")
want='start script ran|hint Think of the goal|the bell rings (2)|'
check "the start script's table is as saved (got '$got')" test "$got" = "$want"

probe_stop
[ $fail -eq 0 ] && echo "demo savegame: all checks passed"
exit $fail
