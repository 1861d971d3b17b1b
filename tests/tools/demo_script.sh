#!/usr/bin/env bash
# Whole-program check of the scripted-run hooks: the player runs the demo game (without its intro)
# twice, each in its own HOME and XDG folders, with a frame clock of 20 ms per pass
# (KES_TEST_FRAME_MS), a fixed seed (KES_TEST_SEED) and a script of timed inputs (KES_TEST_SCRIPT)
# that moves and clicks the mouse, dumps two frames and quits. Both runs must end by themselves
# with exit 0, dump both frames, and dump the same frames; a script with an unknown verb must stop
# the start-up with the line's number in the log.
# Arguments: the player and the demo game.
set -u
player=$(realpath "$1")
demo=$(realpath "$2")
. "$(dirname "$0")/player_run.sh"
. "$(dirname "$0")/demo_session.sh"
fail=0
demo_box
run() {  # run NAME SCRIPT: the player with the hooks in its own folders; its exit status
  KES_TEST_FRAME_MS=20 KES_TEST_SEED=7 KES_TEST_SCRIPT=$2 demo_player_alone "$1" "$player" -w -nv "$demo"
}

cat >"$box/script.txt" <<SCRIPT
# Frames are main-loop passes; the clock moves 20 ms with each.
3 move 200 300
10 dump frame-a.ppm
12 click 900 600
13 move 1000 650
40 key Return
60 dump frame-b.ppm
61 quit
SCRIPT

for name in first second; do
  run "$name" "$box/script.txt"
  rc=$?
  check "$name run: ended by the script's quit with exit 0 (got $rc)" test "$rc" -eq 0
  for f in frame-a frame-b; do
    check "$name run: $f.ppm dumped" test -s "$box/$name/work/$f.ppm"
  done
  check "$name run: the hooks were logged" grep -q "Test hook: every frame advances the clock by 20 ms" "$(log_of "$name")"
  check "$name run: no error logged" lacks 'Error' "$(log_of "$name")"
done
for f in frame-a frame-b; do
  check "$f: the same in both runs" cmp -s "$box/first/work/$f.ppm" "$box/second/work/$f.ppm"
done
check "frame-a is a whole frame of the game window (1280x720)" \
  bash -c 'head -c 15 "$1" | grep -q "1280 720"' _ "$box/first/work/frame-a.ppm"

# An unknown verb stops the start-up and names the line.
printf '0 move 1 1\n1 fly 2 3\n' >"$box/bad.txt"
run bad "$box/bad.txt"
rc=$?
check "bad script: the start-up fails by itself (exit $rc)" test "$rc" -ne 0 -a "$rc" -ne 137
check "bad script: the log names the line and the verb" grep -q "is not valid: line 2: unknown verb: fly" "$(log_of bad)"

[ $fail -eq 0 ] && echo "demo script: all checks passed"
exit $fail
