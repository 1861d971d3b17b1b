#!/usr/bin/env bash
# Whole-program check of getCursorPos in the running player (a scripted run under Xvfb with the
# frame clock): a small game made here registers a "sceneMousePosition" hook that answers (1,2)
# and a handler of left clicks that logs the click's position and what getCursorPos answers. The
# first click must see the hook's scene position; the handler then drops the hook, and the second
# click sees the mouse position itself. Argument: the player.
set -u
player=$(realpath "$1")
. "$(dirname "$0")/player_run.sh"
work=$(mktemp -d)
trap 'kes_player_cleanup; rm -rf "$work"' EXIT
fail=0
export KES_MESSAGEBOX_TO_LOG=1 ALSOFT_DRIVERS=null
# Mesa's driver leaks what LeakSanitizer cannot name once it is unloaded.
export ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:abort_on_error=0

script_game "$work/cursor.ked" "Cursor Test" "$(cat <<'LUA'
function fixedScenePosition(p) return {x = 1, y = 2} end
clicks = 0
function onClick(code, pos)
  local c = getCursorPos()
  print('Cursor game: ' .. pos.x .. ',' .. pos.y .. ' ' .. c.x .. ',' .. c.y)
  clicks = clicks + 1
  if clicks == 1 then registerHookFunction('sceneMousePosition', '') end
end
registerHookFunction('sceneMousePosition', 'fixedScenePosition')
registerEventHandler('mouseEvent', 'onClick', {eEvtMouseLeftButtonUp})
print('Cursor game: start script ran')
LUA
)"

box=$work/run
mkdir -p "$box/home" "$box/data" "$box/config" "$box/work"
# The clicks lie 660 ms apart (a double click takes less than 450), each shorter than the hold time.
printf '%s\n' "3 move 100 200" "6 click 300 250" "40 click 400 300" "44 quit" >"$box/script.txt"
(
  export HOME=$box/home XDG_DATA_HOME=$box/data XDG_CONFIG_HOME=$box/config
  cd "$box/work" || exit 1
  KES_TEST_FRAME_MS=20 KES_TEST_SEED=3 KES_TEST_SCRIPT=$box/script.txt \
    player_run "$player" -w -nv "$work/cursor.ked" >"$box/out.txt" 2>"$box/err.txt"
)
rc=$?
check "the run ended by its script's quit with exit 0 (got $rc)" test "$rc" -eq 0
log="$box/data/Kestrune/Cursor Test/messages.log"
got=$(sed -n 's/.*Message: Cursor game: \(.*\) (kesLua\.cpp.*/\1/p' "$log" | tr '\n' '|')
check "getCursorPos answers the hook's scene position, then the mouse position (got $got)" \
  test "$got" = "start script ran|300,250 1,2|400,300 400,300|"

[ $fail -eq 0 ] && echo "player cursor: all checks passed"
exit $fail
