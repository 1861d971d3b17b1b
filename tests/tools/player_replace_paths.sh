#!/usr/bin/env bash
# Whole-program check of the names that replaceGame takes: the game file is always below the folder
# of the program (here "bin", beside which a copy of the player lies). Four small games made here:
# bin/first.ked replaces itself on the key r with "/sub/second.ked" (an absolute name: the folder's
# sub/second.ked), which replaces itself with "../bin/sub/third.ked" (a ".." that leaves the folder
# and comes back into it). third.ked tries "../outside.ked", a game that lies beside the folder, not
# below it: the replacement is refused and third.ked goes on. Each game's start script logs its
# name; its key p logs the name of the game that runs.
# Arguments: the player.
set -u
player=$(realpath "$1")
here=$(dirname "$0")
. "$here/player_run.sh"
work=$(mktemp -d)
trap 'kes_player_cleanup; rm -rf "$work"' EXIT
fail=0
export KES_MESSAGEBOX_TO_LOG=1 ALSOFT_DRIVERS=null
# Mesa's driver leaks what LeakSanitizer cannot name once it is unloaded.
export ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:abort_on_error=0

mkdir -p "$work/bin/sub" "$work/home" "$work/data" "$work/config" "$work/work"
# The program's folder is the copy's (a hard link where the file system allows it).
ln "$player" "$work/bin/kestrune-player" 2>/dev/null || cp "$player" "$work/bin/kestrune-player"

# make_game FILE NAME NEXT: a game that logs its name at the start, replaces itself with NEXT on
# the key r, and logs the name of the game that runs on the key p.
make_game() {
  script_game "$work/$1" "Path Test" "function onPathKey(kind, name, code, modifiers)
  if kind == eEvtKeyDown and name == 'R' then
    local ok, err = pcall(replaceGame, '$3')
    if not ok then print('Path game: $2 could not replace itself with $3') end
  end
  if kind == eEvtKeyDown and name == 'P' then print('Path game: $2 runs') end
  return false
end
registerEventHandler('keyEvent', 'onPathKey')
print('Path game: $2 started')"
}
make_game bin/first.ked first /sub/second.ked
make_game bin/sub/second.ked second ../bin/sub/third.ked
make_game bin/sub/third.ked third ../outside.ked
make_game outside.ked outside none

printf '%s\n' "0 move 320 400" "3 key r" "8 key r" "13 key r" "16 key p" "18 quit" >"$work/script.txt"
(
  export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
  cd "$work/work" || exit 1
  KES_TEST_FRAME_MS=20 KES_TEST_SEED=3 KES_TEST_SCRIPT=$work/script.txt \
    player_run "$work/bin/kestrune-player" -w -nv "$work/bin/first.ked" >"$work/out.txt" 2>"$work/err.txt"
)
rc=$?
log="$work/data/Kestrune/Path Test/messages.log"
check "the run ends by its script's quit with exit 0 (got $rc)" test "$rc" -eq 0
said=$(sed -n 's/.*Message: Path game: \(.*\) (kesLua\.cpp.*/\1/p' "$log" | tr '\n' ';')
check "an absolute name and a '..' that comes back load, a game outside the folder does not (got '$said')" \
  test "$said" = "first started;second started;third started;third could not replace itself with ../outside.ked;third runs;"
check "the game outside the folder is refused as such" \
  grep -q "game file is not a file name of the game folder: ../outside.ked" "$log"

[ $fail -eq 0 ] && echo "player replace paths: all checks passed"
exit $fail
