#!/usr/bin/env bash
# Whole-program check of the demo game's first scene: the player runs the demo in its own HOME and
# XDG folders and dumps a presented frame (KES_TEST_FRAME_DUMP); pixels of the Harbour background
# (drawn by games/demo/make_pictures.py, packed into the container) are read back from it.
# Arguments: the player and the demo game.
set -u
player=$(realpath "$1")
demo=$(realpath "$2")
. "$(dirname "$0")/player_run.sh"
fail=0
export KES_MESSAGEBOX_TO_LOG=1 ALSOFT_DRIVERS=null
# Mesa's driver leaks what LeakSanitizer cannot name once it is unloaded.
export ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:abort_on_error=0
player_box
pixel() {  # pixel X Y: "R G B" of the dumped frame (binary PPM, 1280 x 720, header "P6\n1280 720\n255\n" of 16 bytes)
  od -An -tu1 -j $(( 16 + ($2 * 1280 + $1) * 3 )) -N3 frame.ppm | tr -s ' ' | sed 's/^ //;s/ $//'
}

# -nv: without the intro, the eighth frame is the scene's. The frame clock and a fixed seed make it
# the same picture on a busy machine.
KES_TEST_FRAME_MS=20 KES_TEST_SEED=1 KES_TEST_FRAME_DUMP=$PWD/frame.ppm KES_TEST_FRAME_DUMP_AT=8 \
  player_start "$player" -w -nv "$demo" >out.txt 2>err.txt
wait_for frame.ppm "$PLAYER_PID"
kill -TERM "$PLAYER_PID" 2>/dev/null
player_wait; rc=$?
check "the player ran and quit (exit $rc)" test "$rc" -eq 0
check "a frame was dumped" test -s frame.ppm
check "the frame is the window's size" bash -c "head -c 15 frame.ppm | tr '\n' ' ' | grep -q '^P6 1280 720 255'"
if [ -s frame.ppm ]; then
  # The lighthouse's lamp room, its glass dark until the lamp is lit.
  got=$(pixel 1007 170); check "lamp room is dark glass (got $got)" test "$got" = "70 80 100"
  # Below the sea spray, which the scene's particles scatter over the sea below its horizon (y 400
  # to 540).
  got=$(pixel 640 585); check "quay is harbour grey (got $got)" test "$got" = "110 110 115"
  got=$(pixel 20 0); check "sky starts dusk blue (got $got)" test "$got" = "40 50 110"
  got=$(pixel 1010 250); check "lighthouse's red band (got $got)" test "$got" = "170 40 40"
  got=$(pixel 200 605); check "a crate (got $got)" test "$got" = "120 80 45"
fi
if [ $fail -ne 0 ]; then
  echo "--- player's error output"; tail -n 30 err.txt
fi
[ $fail -eq 0 ] && echo "demo picture: all checks passed"
exit $fail
