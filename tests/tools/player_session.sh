#!/usr/bin/env bash
# Whole-program checks of how kestrune-player ends with its session: the window system going
# away (its own Xvfb is stopped) ends it by itself with a non-zero status and one error line in
# messages.log, also when it goes while the game loads (start-up held at each of its points by
# KES_TEST_HOLD_AT), and with the volumes written back also when its quit path does not end (held
# by KES_TEST_HOLD_AT=quit) and the watchdog ends it; a hang-up and an interrupt end it like a
# quit, with exit status 0 and the volumes written back. Arguments: the player and the demo game.
set -u
player=$(realpath "$1")
demo=$(realpath "$2")
. "$(dirname "$0")/player_run.sh"
work=$(mktemp -d)
xserver=
cleanup() {
  kes_player_cleanup
  [ -n "$xserver" ] && kill "$xserver" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail=0
has() { grep -qF -- "$2" "$1"; }
export KES_MESSAGEBOX_TO_LOG=1 ALSOFT_DRIVERS=null
# Mesa's driver leaks what LeakSanitizer cannot name once it is unloaded.
export ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:abort_on_error=0

fresh() {  # a new sandbox (see player_box) and the demo's folder in it
  player_box
  box=$BOX
  folder="$XDG_DATA_HOME/Kestrune/Kestrune Demo"
}
start_xserver() {  # a display of its own: $xserver, $display
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$box/display" >/dev/null 2>&1 &
  xserver=$!
  wait_for "$box/display" "$xserver"
  display=$(head -n 1 "$box/display")
}
stop_xserver() {
  kill "$xserver"
  wait "$xserver" 2>/dev/null
  xserver=
}
volumes='MusicVolume = 100
SoundVolume = 100
SpeechVolume = 100
MovieVolume = 100
GlobalVolume = 100'
volumes_written() { test "$(tr -d '\r' <"$folder/config.ini" 2>/dev/null)" = "$volumes"; }
start_demo() {  # start_demo: the demo (without its intro) until its second frame is presented
  KES_TEST_FRAME_DUMP=$PWD/frame.ppm KES_TEST_FRAME_DUMP_AT=2 player_start "$player" -w -nv "$demo" >out.txt 2>err.txt
  pid=$PLAYER_PID
  wait_for frame.ppm "$pid"
}

# The window system goes away: the player ends by itself (a player that runs on is ended by the
# test's time limit).
fresh
start_xserver
DISPLAY=:$display start_demo
check "lost display: a frame was presented on :$display" test -s frame.ppm
stop_xserver
player_wait "$pid"; rc=$?
check "lost display: non-zero exit status" test "$rc" -ne 0
check "lost display: not killed by a signal (got $rc)" test "$rc" -lt 128
check "lost display: one error line in messages.log" \
  test "$(grep -c "Error: The connection to the display ':$display' was lost. The player ends." "$folder/messages.log")" -eq 1
check "lost display: volumes written back as on a quit" volumes_written

# A quit path that does not end after the loss (a call of the GL library on the dead connection
# that does not come back; here the quit path is held at its start for good): the watchdog ends
# the player, and writes the volumes back first.
fresh
start_xserver
DISPLAY=:$display KES_TEST_HOLD_AT=quit start_demo
check "held quit path: a frame was presented on :$display" test -s frame.ppm
stop_xserver
player_wait "$pid"; rc=$?
check "held quit path: the quit path was held" has "$folder/messages.log" "Test hook: the quit path holds at its start for good"
check "held quit path: the lost display's exit status (got $rc)" test "$rc" -eq 1
check "held quit path: the log says the volumes are written at the end of the grace" \
  has "$folder/messages.log" "seconds of losing its display; the volumes are written back now"
check "held quit path: volumes written back all the same" volumes_written
check "held quit path: no temporary file left" test ! -e "$folder/config.tmp"

# The window system goes away while the game loads, at each point where start-up can be held:
# before the window exists, before the window is made, between the window and its GL context,
# between the context and the renderer's set-up in it, with the window open and the game not
# loaded, with the game loaded, and with the first scene shown before the main loop. While held,
# start-up makes no call to the window system at all, as while a game loads: the loss is noticed
# all the same, reported once, and the player ends by itself with the lost display's status,
# calling into the window system no more (a player that never notices runs on until the test's
# time limit, one that goes on into the dead connection may crash or fail its start-up).
for point in setup create-window create-context init-renderer window loaded started; do
  fresh
  start_xserver
  DISPLAY=:$display KES_TEST_HOLD_AT=$point player_start "$player" -w -nv "$demo" >out.txt 2>err.txt
  pid=$PLAYER_PID
  check "display lost at $point: start-up holds there" \
    wait_for_line "$folder/messages.log" "Test hook: start-up holds at $point until the display connection is lost" "$pid"
  stop_xserver
  player_wait "$pid"; rc=$?
  check "display lost at $point: exit status 1 (got $rc)" test "$rc" -eq 1
  check "display lost at $point: one error line in messages.log" \
    test "$(grep -c "Error: The connection to the display ':$display' was lost. The player ends." "$folder/messages.log")" -eq 1
  check "display lost at $point: no crash report" test ! -e "$folder/ruvarero.dmp"
  check "display lost at $point: no failed start-up" lacks 'Init failed' "$folder/messages.log" err.txt
done

# A hang-up and an interrupt take the quit path: exit 0, the volumes written, the log closed.
for sig in HUP INT TERM; do
  fresh
  start_demo
  check "SIG$sig: a frame was presented" test -s frame.ppm
  kill -"$sig" "$pid"
  player_wait "$pid"; rc=$?
  check "SIG$sig: exit 0 (got $rc)" test "$rc" -eq 0
  check "SIG$sig: the five volume lines in config.ini" volumes_written
  check "SIG$sig: game was running" has "$folder/messages.log" "Time needed for loading game: "
  check "SIG$sig: no temporary file left" test ! -e "$folder/config.tmp"
done

[ $fail -eq 0 ] && echo "player session: all checks passed"
exit $fail
