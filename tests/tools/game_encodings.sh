#!/usr/bin/env bash
# Whole-program checks of games whose project entry is stored in any encoding: kestool and the
# player read the binary form stored chunked and scrambled (0x12) and project XML stored
# whole-zlib (0x1) from a container packed with a game-data password setting that is not the
# default; damaged entries are refused with the reader's error. Arguments: kestool, the player
# and the demo project (project XML).
set -u
tool=$(realpath "$1")
player=$(realpath "$2")
demo=$(realpath "$3")
. "$(dirname "$0")/player_run.sh"
work=$(mktemp -d)
trap 'kes_player_cleanup; rm -rf "$work"' EXIT
fail=0
say_fail() { echo "FAIL: $*"; fail=1; }
has() { grep -qF -- "$2" "$1"; }
export KES_MESSAGEBOX_TO_LOG=1 ALSOFT_DRIVERS=null
# Mesa's driver leaks what LeakSanitizer cannot name once it is unloaded.
export ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:abort_on_error=0
export KESTRUNE_GAME_PASSWORD="not-the-default-4711"

cd "$work" || exit 1
"$tool" project convert "$demo" demo.keb || say_fail "cannot convert the demo to the binary form"
[ "$(head -c 4 demo.keb)" = "KBIN" ] || say_fail "demo.keb does not start with KBIN"
"$tool" project load "$demo" >want.txt 2>/dev/null || say_fail "the demo project does not load"

# Containers: the binary form chunked and scrambled, project XML whole-zlib (with and without
# scrambling); each with a picture before the project, which is the last entry.
printf 'picture' >picture.bin
pack() { "$tool" container pack "$1" --password "$KESTRUNE_GAME_PASSWORD" 0x0:picture.bin "$2" || say_fail "cannot pack $1"; }
pack kbin12.kes 0x12:demo.keb
pack kbin11.kes 0x11:demo.keb
pack xml1.kes "0x1:$demo"
pack xml3.kes "0x3:$demo"
for game in kbin12.kes kbin11.kes xml1.kes xml3.kes; do
  # Without --password the game-data password setting opens the container, as in the player.
  if "$tool" project load "$game" >out.txt 2>err.txt; then
    cmp -s want.txt out.txt || say_fail "kestool project load $game: $(cat out.txt) (want $(cat want.txt))"
  else
    say_fail "kestool project load $game refused: $(tail -n 3 err.txt)"
  fi
done

# Damaged entries: a changed byte inside the compressed data, and the data cut short.
damage() {  # damage IN OUT flip|cut
  local size
  size=$(stat -c %s "$1")
  cp "$1" "$2"
  if [ "$3" = flip ]; then
    printf '\x5a' | dd of="$2" bs=1 seek=$((size - 20)) conv=notrunc status=none
  else
    truncate -s $((size - 40)) "$2"
  fi
}
for game in kbin12 xml1; do
  for how in flip cut; do
    damage "$game.kes" "$game-$how.kes" "$how"
    "$tool" project load "$game-$how.kes" >out.txt 2>err.txt
    rc=$?
    [ "$rc" -eq 1 ] || say_fail "kestool on $game-$how.kes: exit $rc (want 1)"
    has err.txt "Failed to load ked file" || has err.txt "is not a readable game data container" ||
      say_fail "kestool on $game-$how.kes: no reason given: $(tail -n 3 err.txt)"
  done
done

# The player, in its own HOME: the binary form stored 0x12 starts, presents frames and quits
# cleanly; a damaged entry is refused with the reader's error and exit status 255.
fresh() {
  box=$(mktemp -d "$work/box.XXXXXX")
  mkdir -p "$box/home" "$box/data" "$box/config"
  export HOME=$box/home XDG_DATA_HOME=$box/data XDG_CONFIG_HOME=$box/config
}
for game in kbin12 xml1; do
  fresh
  folder="$XDG_DATA_HOME/Kestrune/Kestrune Demo"
  KES_TEST_FRAME_DUMP=$box/frame.ppm KES_TEST_FRAME_DUMP_AT=2 \
    player_start "$player" -w "$work/$game.kes" >"$box/out.txt" 2>"$box/err.txt"
  pid=$PLAYER_PID
  wait_for "$box/frame.ppm" "$pid" || say_fail "player on $game.kes: no frame presented: $(tail -n 3 "$box/err.txt")"
  kill -TERM "$pid" 2>/dev/null
  player_wait "$pid"
  rc=$?
  [ "$rc" -eq 0 ] || say_fail "player on $game.kes: exit $rc after quit (want 0)"
  has "$folder/messages.log" "Time needed for loading game: " || say_fail "player on $game.kes: game not loaded"
done
fresh
damage kbin12.kes "$box/damaged.kes" flip
player_run "$player" -w "$box/damaged.kes" >"$box/out.txt" 2>"$box/err.txt"
rc=$?
[ "$rc" -eq 255 ] || say_fail "player on a damaged entry: exit $rc (want 255)"
has "$box/err.txt" "Failed to uncompress buffer of project file. File is corrupt." ||
  say_fail "player on a damaged entry: no reader's error: $(tail -n 3 "$box/err.txt")"
has "$box/err.txt" "Failed to load ked file" || say_fail "player on a damaged entry: no load error"

[ $fail -eq 0 ] && echo "game encodings: all checks passed"
exit $fail
