#!/usr/bin/env bash
# Whole-program checks of game files and user folders whose names are not ASCII. A path is bytes:
# the game's folder and file are named with umlauts, with CJK letters and with Latin-1 bytes (which
# are not UTF-8), the user's data folder and the temporary folder too, and the player runs under
# LC_ALL=C, C.UTF-8 and de_DE.UTF-8 (it never sets a locale itself).
# - A small game made here, as project XML (.ked) and packed (.kes): its start script sets a global
#   counter, the key n counts it up and the key p logs it. A scripted run counts to 2, saves
#   bookmark 1, counts to 3 and loads the bookmark back (the counter is 2 again); a second start
#   with -s 1 reads the bookmark at start-up (2 again). The savegames lie in the game's folder below
#   the user's data folder: named after the game's title (umlauts, CJK) or, for the games without a
#   title, after the game file's name (Latin-1 bytes).
# - The demo copied into a folder with umlauts and CJK letters (its loose files beside it) plays its
#   intro (a movie copied into the temporary folder, whose name has Latin-1 bytes too) and quits
#   cleanly.
# - The single-instance lock lies in the home folder, whatever its name.
# - kestool loads the games under the same names, and runs a Lua script with a game there.
# - The front door from a clone below "C++ Odo's (old) $games" (spaces, a quote, parentheses, a "$"):
#   the Makefile, copied into such a folder with stand-ins for CMake and for the scripts it starts
#   (nothing is built there), gives ccache, the build's compiler launcher, the clone's folder as its
#   base, hands the player of `make run` the demo's path as one argument (the demo plays), and
#   `make test` gives the sanitizers options that they take, naming the clone's leak suppressions by
#   their path.
# Arguments: the player, kestool, the demo game, the source folder (its Makefile), the leak probe
# (tests/tools/probes/LeakProbe.c) and "sanitized" when the build has the sanitizers.
set -u
player=$(realpath "$1")
tool=$(realpath "$2")
demo=$(realpath "$3")
source=$(realpath "$4")
probe=$(realpath "$5")
build=$6
. "$(dirname "$0")/player_run.sh"
fail=0
export KES_MESSAGEBOX_TO_LOG=1 ALSOFT_DRIVERS=null
# Mesa's driver leaks what LeakSanitizer cannot name once it is unloaded.
export ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:abort_on_error=0
has() { grep -qF -- "$2" "$1"; }

# Latin-1 bytes: "ä" (0xE4) and "Ä" (0xC4), which are no UTF-8.
ae=$(printf '\344')
AE=$(printf '\304')

# path_game FILE TITLE: the small game's project; an empty TITLE gives a game without company and
# title, whose folders are named after its file.
path_game() {
  script_game "$1" "$2" "counter = 1
function onPathKey(kind, name, code, modifiers)
  if kind ~= eEvtKeyDown then return false end
  if name == 'N' then counter = counter + 1 end
  if name == 'P' then print('Path game: counter=' .. counter) end
  return false
end
registerEventHandler('keyEvent', 'onPathKey')"
  if [ -z "$2" ]; then sed -i 's/ GameCompanyName="Kestrune" GameGameName=""//' "$1"; fi
}

# play_case LOCALE FOLDER FILE FORM TITLE DATA: in a new sandbox whose data folder is DATA (a name
# below the sandbox) and whose temporary folder has Latin-1 bytes in its name, the game FOLDER/FILE.FORM
# (FOLDER below the sandbox) saves, counts on and loads its bookmark back, then a second start reads
# the bookmark at start-up.
play_case() {
  local locale=$1 folder=$2 file=$3 form=$4 title=$5 data=$6
  local what="$form game in '$folder' under LC_ALL=$locale"
  player_box
  export HOME="$BOX/$data" XDG_DATA_HOME="$BOX/$data/share" TMPDIR="$BOX/tmp $AE"
  mkdir -p "$HOME" "$TMPDIR" "$BOX/$folder"
  local game="$BOX/$folder/$file.$form" gamedata
  if [ "$form" = ked ]; then
    path_game "$game" "$title"
  else
    path_game "$BOX/project.ked" "$title"
    "$tool" container pack "$game" "0:$BOX/project.ked" >/dev/null || check "$what: kestool packs the game" false
  fi
  if [ -n "$title" ]; then gamedata="$XDG_DATA_HOME/Kestrune/$title"; else gamedata="$XDG_DATA_HOME/KestruneStudio/$file"; fi
  local log="$gamedata/messages.log"

  printf '%s\n' "0 move 100 100" "2 key n" "4 save 1" "6 key n" "8 load 1" "10 key p" "12 quit" >"$BOX/script.txt"
  LC_ALL=$locale KES_TEST_FRAME_MS=20 KES_TEST_SEED=3 KES_TEST_SCRIPT=$BOX/script.txt \
    player_run "$player" -w -nv "$game" >"$BOX/out.txt" 2>"$BOX/err.txt"
  local rc=$?
  check "$what: the run ends by its script's quit with exit 0 (got $rc: $(tail -n 2 "$BOX/err.txt" | tr '\n' ' '))" \
    test "$rc" -eq 0
  check "$what: its log is in the game's data folder" test -s "$log"
  check "$what: no error logged" bash -c '! grep -q Error "$1" "$2"' _ "$log" "$BOX/err.txt"
  check "$what: the bookmark is in the game's savegame folder" test -s "$gamedata/Savegames/bookmark01.dat"
  check "$what: the bookmark is read back" has "$log" "Savegame loaded"
  check "$what: the loaded game has the saved counter" has "$log" "Path game: counter=2"
  check "$what: no crash dump" bash -c '! find "$1" -name ruvarero.dmp | grep -q .' _ "$BOX"

  printf '%s\n' "0 move 100 100" "2 key p" "4 quit" >"$BOX/script.txt"
  LC_ALL=$locale KES_TEST_FRAME_MS=20 KES_TEST_SEED=3 KES_TEST_SCRIPT=$BOX/script.txt \
    player_run "$player" -w -nv -s 1 "$game" >"$BOX/out.txt" 2>"$BOX/err.txt"
  rc=$?
  check "$what, bookmark at the start: exit 0 (got $rc)" test "$rc" -eq 0
  check "$what, bookmark at the start: it is read" has "$log" "Savegame loaded"
  check "$what, bookmark at the start: the counter is the saved one" has "$log" "Path game: counter=2"

  # kestool reads the game where the player does.
  "$tool" project load "$game" >"$BOX/load.txt" 2>"$BOX/load.err"
  rc=$?
  check "$what: kestool project load reads it (exit $rc: $(tail -n 1 "$BOX/load.err"))" test "$rc" -eq 0
}

play_case C "Spiele mit Ümläuten" "wörld ß ü" kes "Wörld Ümläut" "Bénutzer Ü"
play_case C.UTF-8 "Spiele mit Ümläuten" "wörld ß ü" ked "Wörld Ümläut" "Bénutzer Ü"
play_case de_DE.UTF-8 "游戏 世界" "世界" kes "世界游戏" "用户"
play_case C "游戏 世界" "世界" ked "世界游戏" "用户"
play_case C.UTF-8 "Spiele $AE" "w${ae}rld" kes "" "D${ae}ten"
play_case de_DE.UTF-8 "Spiele $AE" "w${ae}rld" ked "" "D${ae}ten"

# The single-instance lock lies in the home folder whatever its name: while a player runs, a second
# one with the same home (Latin-1 bytes and umlauts in its name) is refused, one with another home
# (CJK letters) is not.
player_box
export HOME="$BOX/Bénutzer $AE" XDG_DATA_HOME="$BOX/Bénutzer $AE/share"
mkdir -p "$HOME"
path_game "$BOX/lock.ked" "Lock Test"
printf '%s\n' "2 key p" >"$BOX/runs.txt"  # and the player runs on
printf '%s\n' "2 key p" "4 quit" >"$BOX/quits.txt"
log="$XDG_DATA_HOME/Kestrune/Lock Test/messages.log"
LC_ALL=C KES_TEST_FRAME_MS=20 KES_TEST_SCRIPT=$BOX/runs.txt player_start "$player" -w -nv "$BOX/lock.ked" >first.out 2>first.err
first=$PLAYER_PID
i=0
while ! grep -qs "Path game: counter=1" "$log" && [ "$i" -lt 1200 ]; do sleep 0.1; i=$((i + 1)); done
check "lock: the first player runs" has "$log" "Path game: counter=1"
check "lock: its lock file is in its home" test -e "$HOME/Kestrune Player-$(id -un)"
LC_ALL=C player_run "$player" -w -nv "$BOX/lock.ked" >second.out 2>second.err; rc=$?
check "lock: a second player with the same home is refused (exit $rc)" test "$rc" -eq 255
check "lock: it says so" has second.err "Application is already running!"
other="$BOX/用户 $ae"
mkdir -p "$other"
HOME=$other XDG_DATA_HOME=$other/share LC_ALL=C KES_TEST_FRAME_MS=20 KES_TEST_SCRIPT=$BOX/quits.txt \
  player_run "$player" -w -nv "$BOX/lock.ked" >third.out 2>third.err; rc=$?
check "lock: a player with another home runs (exit $rc: $(tail -n 1 third.err))" test "$rc" -eq 0
check "lock: it played" has "$other/share/Kestrune/Lock Test/messages.log" "Path game: counter=1"
kill -TERM "$first"; player_wait "$first"; rc=$?
check "lock: the first player ends with 0 (got $rc)" test "$rc" -eq 0

# kestool runs a Lua script in a game under Latin-1 bytes.
player_box
mkdir -p "$BOX/Spiele $AE"
path_game "$BOX/Spiele $AE/w${ae}rld.ked" ""
printf '%s\n' "print('lua ran: ' .. counter)" "return 0" >"$BOX/Spiele $AE/check.lua"
LC_ALL=C "$tool" lua "$BOX/Spiele $AE/w${ae}rld.ked" "$BOX/Spiele $AE/check.lua" >lua.out 2>lua.err
rc=$?
check "kestool lua with a game under Latin-1 bytes: exit 0 (got $rc: $(tail -n 1 lua.err))" test "$rc" -eq 0
check "kestool lua with a game under Latin-1 bytes: the script ran" has lua.out "lua ran: 1"

# The demo from a folder with umlauts and CJK letters plays its intro, which is copied into the
# temporary folder first; present 27 is about one second into it.
player_box
export TMPDIR="$BOX/tmp ${ae} 临时"
mkdir -p "$TMPDIR" "$BOX/Spiele mit Ümläuten/游戏"
cp "$demo" "$BOX/Spiele mit Ümläuten/游戏/Démo.kes"
# The demo's loose files (its boat model) lie in the folder "demo" beside it.
ln -s "$(dirname "$demo")/demo" "$BOX/Spiele mit Ümläuten/游戏/demo"
LC_ALL=C KES_TEST_FRAME_DUMP=$PWD/intro.ppm KES_TEST_FRAME_DUMP_AT=27 \
  player_start "$player" -w "$BOX/Spiele mit Ümläuten/游戏/Démo.kes" >out.txt 2>err.txt
pid=$PLAYER_PID
check "demo in a non-ASCII folder: an intro frame was presented ($(tail -n 2 err.txt | tr '\n' ' '))" wait_for intro.ppm "$pid"
kill -TERM "$pid" 2>/dev/null
player_wait "$pid"
rc=$?
log="$XDG_DATA_HOME/Kestrune/Kestrune Demo/messages.log"
check "demo in a non-ASCII folder: exit 0 after quit (got $rc)" test "$rc" -eq 0
pixel() {  # pixel FILE X Y: "R G B" of a dumped frame (binary PPM, 1280 x 720, 16-byte header)
  od -An -tu1 -j $(( 16 + ($3 * 1280 + $2) * 3 )) -N3 "$1" | tr -s ' ' | sed 's/^ //;s/ $//'
}
yellow=0
for xy in "100 600" "300 500" "640 360" "1200 50" "1100 100" "900 40" "50 700"; do
  read -r r g b <<<"$(pixel intro.ppm $xy 2>/dev/null)"
  [ "${r:-0}" -ge 215 ] && [ "${g:-0}" -ge 170 ] && [ "${g:-0}" -le 250 ] && [ "${b:-255}" -le 120 ] && yellow=$((yellow + 1))
done
check "demo in a non-ASCII folder: the frame is the intro's (its lamp yellow at $yellow points)" test "$yellow" -ge 2
check "demo in a non-ASCII folder: no error logged" bash -c '! grep -q Error "$1" "$2"' _ "$log" err.txt

# The front door. make runs in the clone with its own environment only (not the flags of a make
# that may have started this test).
player_box
clone="$BOX/My Games/C++ Odo's (old) \$games/kestrune"
mkdir -p "$clone/scripts" "$clone/tests" "$clone/build/bin" "$BOX/bin"
cp "$source/Makefile" "$clone/"
# The stand-in for CMake asks ccache, as the build's compiler launcher would, for its settings: it
# fails as the build does on one it cannot read, and records the base folder it takes.
cat >"$BOX/bin/cmake" <<'SH'
#!/bin/sh
ccache --get-config base_dir >>"$KES_CCACHE_BASE"
SH
chmod +x "$BOX/bin/cmake"
export KES_CCACHE_BASE=$BOX/ccache-base.txt
printf 'exit 0\n' >"$clone/scripts/install-deps.sh"
ln -s "$player" "$clone/build/bin/kestrune-player"
ln -s "$(dirname "$demo")" "$clone/build/games"
front_door=(env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL PATH="$BOX/bin:$PATH" make -C "$clone")
printf '%s\n' "3 key escape" "8 quit" >"$BOX/quit.txt"  # Esc ends the intro
KES_TEST_FRAME_MS=20 KES_TEST_SCRIPT=$BOX/quit.txt player_run "${front_door[@]}" run >run.out 2>run.err; rc=$?
log="$XDG_DATA_HOME/Kestrune/Kestrune Demo/messages.log"
check "make run from '$clone': exit 0 after the run's quit (got $rc: $(tail -n 2 run.err | tr '\n' ' '))" \
  test "$rc" -eq 0
check "make run from '$clone': the demo was loaded" has "$log" "Time needed for loading game"
check "make run from '$clone': no error logged" bash -c '! grep -q Error "$1" "$2"' _ "$log" run.err
check "make run from '$clone': ccache's base folder is the clone's (got '$(sort -u "$KES_CCACHE_BASE")')" \
  test "$(sort -u "$KES_CCACHE_BASE")" = "$clone"
if [ "$build" = sanitized ]; then
  # The probe loses memory, which LeakSanitizer reports unless the clone's suppressions name it.
  env -u LSAN_OPTIONS ASAN_OPTIONS=detect_leaks=1 "$probe" >probe.out 2>&1; rc=$?
  check "the leak probe's leak is reported (exit $rc)" has probe.out "detected memory leaks"
  printf '%s\n' "leak:kes_leak_probe" >"$clone/tests/lsan.supp"
  printf '%s\n' 'exec "$KES_LEAK_PROBE"' >"$clone/scripts/run-tests.sh"
  KES_LEAK_PROBE=$probe "${front_door[@]}" test >test.out 2>test.err; rc=$?
  check "make test from '$clone': the sanitizers take its options and its suppressions (exit $rc: $(tail -n 2 test.err | tr '\n' ' '))" \
    test "$rc" -eq 0
  check "make test from '$clone': no sanitizer error" bash -c '! grep -q ERROR "$1"' _ test.err
else
  echo "make test from a clone: skipped (this build has no sanitizers)"
fi

[ $fail -eq 0 ] && echo "player paths: all checks passed"
exit $fail
