#!/usr/bin/env bash
# Whole-program check that a press and its release in one main-loop pass both reach the scripts
# (a scripted run under Xvfb with the frame clock): a small game made here registers a handler of
# left presses and releases that logs the code and the position it gets. A click whose press and
# release fall in one pass must reach the handler as the press, then the release; a click spread
# over two passes the same way. Argument: the player.
set -u
player=$(realpath "$1")
. "$(dirname "$0")/player_run.sh"
work=$(mktemp -d)
trap 'kes_player_cleanup; rm -rf "$work"' EXIT
fail=0
export KES_MESSAGEBOX_TO_LOG=1 ALSOFT_DRIVERS=null
# Mesa's driver leaks what LeakSanitizer cannot name once it is unloaded.
export ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:abort_on_error=0

script_game "$work/mouse.ked" "Mouse Pass Test" "$(cat <<'LUA'
names = {[eEvtMouseLeftButtonDown] = 'press', [eEvtMouseLeftButtonUp] = 'release'}
function onMouse(code, pos)
  print('Mouse game: ' .. (names[code] or code) .. ' ' .. pos.x .. ',' .. pos.y)
end
registerEventHandler('mouseEvent', 'onMouse', {eEvtMouseLeftButtonDown, eEvtMouseLeftButtonUp})
print('Mouse game: start script ran')
LUA
)"

box=$work/run
mkdir -p "$box/home" "$box/data" "$box/config" "$box/work"
# The two clicks lie 800 ms apart: the second is no double click.
printf '%s\n' "3 move 100 200" "6 tap 300 250" "46 click 400 300" "52 quit" >"$box/script.txt"
(
  export HOME=$box/home XDG_DATA_HOME=$box/data XDG_CONFIG_HOME=$box/config
  cd "$box/work" || exit 1
  KES_TEST_FRAME_MS=20 KES_TEST_SEED=3 KES_TEST_SCRIPT=$box/script.txt \
    player_run "$player" -w -nv "$work/mouse.ked" >"$box/out.txt" 2>"$box/err.txt"
)
rc=$?
check "the run ended by its script's quit with exit 0 (got $rc)" test "$rc" -eq 0
log="$box/data/Kestrune/Mouse Pass Test/messages.log"
got=$(sed -n 's/.*Message: Mouse game: \(.*\) (kesLua\.cpp.*/\1/p' "$log" | tr '\n' '|')
check "each press reaches the handler before its release, in one pass or two (got $got)" \
  test "$got" = "start script ran|press 300,250|release 300,250|press 400,300|release 400,300|"

[ $fail -eq 0 ] && echo "player mouse pass: all checks passed"
exit $fail
