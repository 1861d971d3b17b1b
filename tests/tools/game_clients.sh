#!/usr/bin/env bash
# Whole-program checks of the game-client bindings: a copy of kestrune-player with the tests'
# stand-in Steam or Galaxy library beside it (where the player looks for them) plays the demo,
# quits, and its log and the stand-in's shutdown record are read. Without a library nothing about
# the clients is logged. A small client test game signs in to the Galaxy stand-in from its start
# script and sets a statistic once the client is ready; its secret is found nowhere but in the
# game. Arguments: the player, the demo game, the stand-ins' folder, kestool and the client test
# game's project file.
set -u
player=$(realpath "$1")
demo=$(realpath "$2")
standins=$(realpath "$3")
tool=$(realpath "$4")
clientgame=$(realpath "$5")
. "$(dirname "$0")/player_run.sh"
fail=0
export KES_MESSAGEBOX_TO_LOG=1 ALSOFT_DRIVERS=null
export ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:abort_on_error=0

has() { grep -qF -- "$2" "$1"; }
# run_with LIBRARY...: a fresh sandbox with a copy of the player and these libraries beside it;
# the demo runs until its second frame, then quits. Leaves rc, run.log and steam.log.
run_with() {
  player_box
  box=$BOX
  mkdir -p "$box/bin"
  cp "$player" "$box/bin/kestrune-player"
  local lib
  for lib in "$@"; do cp "$lib" "$box/bin/"; done
  KES_STEAM_STANDIN_LOG=$PWD/steam.log KES_TEST_FRAME_DUMP=$PWD/frame.ppm KES_TEST_FRAME_DUMP_AT=2 \
    player_start "$box/bin/kestrune-player" -w -ll Info -lf "$PWD/run.log" "$demo" >out.txt 2>err.txt
  local pid=$PLAYER_PID
  check "$*: a frame was presented" wait_for frame.ppm "$pid"
  kill -TERM "$pid"; player_wait "$pid"; rc=$?
  check "$*: exit 0 after quit (got $rc)" test "$rc" -eq 0
}

# No client library: nothing about the clients is logged.
run_with
check "no library: nothing about steam" bash -c "! grep -qi 'steam' run.log err.txt"
check "no library: nothing about galaxy" bash -c "! grep -qi 'galaxy' run.log err.txt"

# The Steam stand-in: loaded, initialised and shut down at exit.
run_with "$standins/steam/libsteam_api.so"
check "steam: loaded" has run.log "Loaded steam library."
check "steam: no errors about it" bash -c "! grep -q 'not found in' run.log"
check "steam: shut down at exit" has steam.log "shutdown"

# Without SteamAPI_GetHSteamUser: only that entry point's message, and still shut down at exit.
run_with "$standins/steam_nouser/libsteam_api.so"
check "steam without user entry: its message" has run.log "SteamAPI_GetHSteamUser not found in: $box/bin/libsteam_api.so"
check "steam without user entry: only that one" test "$(grep -c 'not found in' run.log)" -eq 1
check "steam without user entry: shut down at exit" has steam.log "shutdown"

# The Galaxy stand-in: loaded; nothing more happens until a script signs in.
run_with "$standins/galaxy/libGalaxy.so"
check "galaxy: loaded" has run.log "Loaded galaxy library."
check "galaxy: not signed in by itself" bash -c "! grep -q 'Auth successfully' run.log"

# The client test game with the Galaxy stand-in, in a scripted run of 10 passes: its start script
# signs in (true once, false the second time) and reads -1 before; the sign-in and the retrieval
# complete in later passes, after which the mainLoop handler sets and reads a statistic.
secret=kes-client-secret-0815
player_box
box=$BOX
mkdir -p "$box/bin"
cp "$player" "$box/bin/kestrune-player"
cp "$standins/galaxy/libGalaxy.so" "$box/bin/"
"$tool" container pack "$box/client.kes" "0:$clientgame" >/dev/null || check "kestool packs the client game" false
echo "10 quit" >"$box/script.txt"
(
  export HOME=$box/home XDG_DATA_HOME=$box/data XDG_CONFIG_HOME=$box/config
  cd "$box/work" || exit 1
  KES_TEST_FRAME_MS=20 KES_TEST_SCRIPT=$box/script.txt \
    player_run "$box/bin/kestrune-player" -w -nv -ll Info "$box/client.kes" >out.txt 2>err.txt
)
rc=$?
check "client game: exit 0 after the script's quit (got $rc)" test "$rc" -eq 0
log="$box/data/Kestrune/Client Test/messages.log"
check "client game: no reads before the sign-in" has "$log" "Client game: before sign-in -1 false"
check "client game: init true once" has "$log" "Client game: init true"
check "client game: init false the second time" has "$log" "Client game: init again false"
check "client game: signed in" has "$log" "Galaxy client: Auth successfully"
check "client game: statistics retrieved" has "$log" "Galaxy client: Achievements and Stats retrieved"
check "client game: the ready client stores and reads the statistic" has "$log" "Client game: ready, set true, wins 5"
# (grep's own complaints, e.g. about a missing folder, fail the check too)
found=$(grep -rlF -- "$secret" "$box/home" "$box/data" "$box/config" "$box/work" 2>&1)
check "client game: the secret is in no log, setting or output (found in: $found)" test -z "$found"
check "client game: the secret is in the game" grep -qF -- "$secret" "$clientgame"

[ "${KES_SHOW_LOG:-}" ] && cat run.log steam.log
exit $fail
