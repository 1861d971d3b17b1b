#!/usr/bin/env bash
# Whole-program checks of kestrune-player's start-up without a window system, and of the window
# system going away at any step of it.
# - No X server on the display named, or no display named: SDL finds no window system, and the
#   player says so ("Unable to open SDL: ..." and the "SDL Init failed" box) and ends with -1 (255)
#   instead of playing where nobody sees it. A run that chooses SDL's offscreen driver on purpose
#   (SDL_VIDEODRIVER) still plays.
# - The window system going away ends the player with the lost display's status (1) and its one
#   error line (in messages.log, or on standard error before that is open): never a signal (a
#   crash gives 139 or 134 and leaves ruvarero.dmp), never a failed start-up ("Init failed", 255),
#   never Xlib's own "XIO" text, never a run that goes on (ended by the test's time limit).
# - Before, between and after the making of the window and its GL context: the player stops
#   itself at a point of start-up (KES_TEST_STOP_AT), its X server is killed and gone, and then it
#   goes on, so that its next call into the window system meets the dead connection before
#   anything has noticed the loss.
# - In the middle of SDL's start and of the window's and the context's making: the test tool
#   XReplyStop, preloaded, stops the player at the N-th wait for an X reply inside SDL_Init (whose
#   video driver opens the display and asks about its screens), SDL_CreateWindow (which loads the
#   GL library and asks the server about GLX) or SDL_GL_CreateContext; the server is killed there
#   and the call goes on into the dead connection, where the GL library's GLX code meets replies
#   that never came. Every wait of the three calls is tried, one run each, until a run where the
#   call makes fewer waits than N (that run is ended with a hang-up).
# Arguments: the player, the demo game and the XReplyStop library.
set -u
player=$(realpath "$1")
demo=$(realpath "$2")
shim=$(realpath "$3")
. "$(dirname "$0")/player_run.sh"
xserver=
cleanup() {
  kes_player_cleanup
  [ -n "$xserver" ] && kill -KILL "$xserver" 2>/dev/null
}
trap cleanup EXIT
fail=0
export KES_MESSAGEBOX_TO_LOG=1 ALSOFT_DRIVERS=null
# Mesa's driver leaks what LeakSanitizer cannot name once it is unloaded. The preloaded test tool
# comes before the sanitizer's runtime.
export ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:abort_on_error=0:verify_asan_link_order=0

fresh() {  # a new sandbox (see player_box), the demo's folder in it, and an X server of its own
  player_box
  folder="$XDG_DATA_HOME/Kestrune/Kestrune Demo"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$BOX/display" >/dev/null 2>&1 &
  xserver=$!
  wait_for "$BOX/display" "$xserver"
  display=$(head -n 1 "$BOX/display")
}
stopped() {  # stopped PID: the process stands stopped (state T), waited for while it runs
  while running "$1" && [ "$(ps -o stat= -p "$1" | cut -c1)" != T ]; do sleep 0.1; done
  [ "$(ps -o stat= -p "$1" | cut -c1)" = T ]
}
# kill_and_go_on PID: the X server is killed and gone, then the stopped player goes on.
kill_and_go_on() {
  kill -KILL "$xserver"
  wait "$xserver" 2>/dev/null
  xserver=
  kill -CONT "$1"
}
# ended WHAT [LOG]: the run ($run) ended as a lost display ends start-up, its line in LOG (default
# messages.log).
ended() {
  local rc log=${2:-$folder/messages.log}
  player_wait "$run"; rc=$?
  check "$1: exit status 1 (got $rc)" test "$rc" -eq 1
  check "$1: one error line in $(basename "$log")" \
    test "$(grep -c "Error: The connection to the display ':$display' was lost. The player ends." "$log")" -eq 1
  check "$1: no crash report" test ! -e "$folder/ruvarero.dmp" -a ! -e ruvarero.dmp
  check "$1: no failed start-up" lacks 'Init failed' "$folder/messages.log" err.txt
  check "$1: not Xlib's own end" bash -c "! grep -q 'XIO' err.txt"
}

# No window system: a display with no server on it (neither its socket nor its lock file is
# there), and no display at all. The run's script would quit after three frames: a player that
# took SDL's offscreen driver would end with 0.
if compgen -G "/dev/dri/card*" >/dev/null; then
  echo "no window system: skipped (this machine has a DRM device, on which SDL could show a window)"
else
  empty=599
  while [ -e "/tmp/.X$empty-lock" ] || [ -e "/tmp/.X11-unix/X$empty" ]; do empty=$((empty + 1)); done
  for how in "DISPLAY=:$empty" "no DISPLAY"; do
    player_box
    printf '%s\n' "3 quit" >quit.txt
    if [ "$how" = "no DISPLAY" ]; then shown=(-u DISPLAY); else shown=("$how"); fi
    KES_TEST_FRAME_MS=20 KES_TEST_SCRIPT=$PWD/quit.txt player_run env -u WAYLAND_DISPLAY "${shown[@]}" \
      "$player" -w -nv "$demo" >out.txt 2>err.txt; rc=$?
    check "$how: exit 255 (got $rc)" test "$rc" -eq 255
    check "$how: says that SDL could not start and why" \
      grep -qE "Error: Unable to open SDL: .* not available \(no window system answers; DISPLAY is " err.txt
    check "$how: the box" grep -qF "Message box \"SDL Init failed\": Couldn't init SDL. App will quit now." err.txt
    check "$how: no game loaded" bash -c "! grep -q 'Time needed' err.txt"
  done
  # -lf: the reason is in the log file and on standard error.
  player_box
  printf '%s\n' "3 quit" >quit.txt
  KES_TEST_FRAME_MS=20 KES_TEST_SCRIPT=$PWD/quit.txt player_run env -u WAYLAND_DISPLAY DISPLAY=:$empty \
    "$player" -w -nv -lf "$PWD/start.log" "$demo" >out.txt 2>err.txt; rc=$?
  check "log file named: exit 255 (got $rc)" test "$rc" -eq 255
  check "log file named: the reason in it" grep -qF "Error: Unable to open SDL: " start.log
  check "log file named: the reason on standard error" grep -q "^Unable to open SDL: .* not available" err.txt
  # SDL's offscreen driver chosen on purpose plays (and ends by the run's script).
  player_box
  printf '%s\n' "3 quit" >quit.txt
  SDL_VIDEODRIVER=offscreen KES_TEST_FRAME_MS=20 KES_TEST_SCRIPT=$PWD/quit.txt \
    player_run env -u WAYLAND_DISPLAY -u DISPLAY "$player" -w -nv "$demo" >out.txt 2>err.txt; rc=$?
  check "offscreen chosen: exit 0 after its script's quit (got $rc)" test "$rc" -eq 0
  check "offscreen chosen: the game loaded" \
    grep -q "Time needed for loading game" "$XDG_DATA_HOME/Kestrune/Kestrune Demo/messages.log"
fi

for point in setup create-window create-context init-renderer window loaded started; do
  fresh
  DISPLAY=:$display KES_TEST_STOP_AT=$point player_start "$player" -w -nv "$demo" >out.txt 2>err.txt
  run=$PLAYER_PID
  stops="Test hook: start-up stops at $point (process "
  if wait_for_line "$folder/messages.log" "$stops" "$run"; then
    pid=$(sed -n "s/.*$stops\\([0-9]*\\)).*/\\1/p" "$folder/messages.log")
    check "display killed at $point: the player stopped itself" stopped "$pid"
    kill_and_go_on "$pid"
    ended "display killed at $point"
  else
    check "display killed at $point: start-up stops there" false
  fi
done

for call in init create-window create-context; do
  n=1
  while [ "$n" -le 30 ]; do
    fresh
    # The loader splits LD_PRELOAD at spaces and colons, which the build's path may hold: the
    # tool is copied into the run's folder and named from there.
    cp "$shim" XReplyStop.so
    DISPLAY=:$display LD_PRELOAD=./XReplyStop.so KES_SHIM_STOP_IN=$call KES_SHIM_STOP_AT_REPLY=$n \
      player_start "$player" -w -nv "$demo" >out.txt 2>err.txt
    run=$PLAYER_PID
    # The loader goes on without a preloaded library that it cannot open (it says so on standard
    # error): nothing would stop that player, which would play on until the test's time limit.
    while ! grep -qE "^X reply stop: |from LD_PRELOAD cannot be preloaded" err.txt && running "$run"; do
      sleep 0.1
    done
    if grep -q "from LD_PRELOAD cannot be preloaded" err.txt; then
      check "$call: XReplyStop is preloaded ($(grep -m 1 "cannot be preloaded" err.txt))" false
      break 2
    fi
    pid=$(sed -n "s/^X reply stop: reply $n in $call (process \\([0-9]*\\)).*/\\1/p" err.txt)
    if [ -z "$pid" ]; then
      # The call made fewer waits: every one of them has been tried.
      check "$call: the call was watched" grep -q "^X reply stop: $call made [0-9]* waits" err.txt
      check "$call: at least one wait inside it was tried" test "$n" -gt 1
      kill -HUP "$run"
      player_wait "$run"
      kill -KILL "$xserver"
      wait "$xserver" 2>/dev/null
      xserver=
      break
    fi
    check "display killed at reply $n in $call: the player stopped there" stopped "$pid"
    kill_and_go_on "$pid"
    # Inside SDL_Init messages.log is not open yet: the log is on standard error.
    if [ "$call" = init ]; then
      ended "display killed at reply $n in $call" err.txt
    else
      ended "display killed at reply $n in $call"
    fi
    n=$((n + 1))
  done
  check "$call: its waits came to an end" test "$n" -le 30
done

[ $fail -eq 0 ] && echo "player display start: all checks passed"
exit $fail
