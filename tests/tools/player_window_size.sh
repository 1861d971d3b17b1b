#!/usr/bin/env bash
# Whole-program checks of window sizes that no window can have: a Resolution in config.ini (0x0,
# 1x1, 65535x65535) or given with -r (1x1) gives way to the game's size with a warning, and a
# game whose own resolution has no picture in it (0x0, 1280x-720; as project XML and in the binary
# form) runs at the desktop's size with a warning. Each run starts, presents its frames at that
# size and quits with status 0; nothing blames the game file. The player runs on a display of its
# own (Xvfb, 1024 x 768). Arguments: kestool, the player, the demo container and the demo project
# (project XML).
set -u
tool=$(realpath "$1")
player=$(realpath "$2")
demo=$(realpath "$3")
project=$(realpath "$4")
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
# The games made here are packed with a game-data password setting of their own; the demo keeps
# the built-in one.
packed="window-sizes"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xserver=$!
disown "$xserver"
wait_for "$work/display" "$xserver" || { echo "FAIL: no display"; exit 1; }
export DISPLAY=:$(head -n 1 "$work/display")

# The demo project with another resolution, as project XML and in the binary form, each packed
# alone (the game runs without its pictures and sounds).
cd "$work" || exit 1
for size in "0 0" "1280 -720"; do
  read -r x y <<<"$size"
  name="res${x}x${y}"
  sed "s|<GameWindowResolution x=\"1280\" y=\"720\"/>|<GameWindowResolution x=\"$x\" y=\"$y\"/>|" "$project" >"$name.ked"
  has "$name.ked" "<GameWindowResolution x=\"$x\" y=\"$y\"/>" || check "$name: the project's resolution set" false
  "$tool" container pack "$name-xml.kes" --password "$packed" "0x1:$name.ked" ||
    check "$name: packed as project XML" false
  "$tool" project convert "$name.ked" "$name.keb" >/dev/null 2>&1 || check "$name: converted to the binary form" false
  "$tool" container pack "$name-bin.kes" --password "$packed" "0x12:$name.keb" ||
    check "$name: packed in the binary form" false
done

# run NAME WIDTH HEIGHT WARNING CONFIG ARGS...: a run in its own HOME with CONFIG as the user's
# config.ini; its second frame must be WIDTH x HEIGHT and its log must hold WARNING.
run() {
  local name=$1 width=$2 height=$3 warning=$4 config=$5 rc
  shift 5
  local box
  box=$(mktemp -d "$work/box.XXXXXX")
  mkdir -p "$box/home" "$box/data" "$box/config"
  export HOME=$box/home XDG_DATA_HOME=$box/data XDG_CONFIG_HOME=$box/config
  local folder="$XDG_DATA_HOME/Kestrune/Kestrune Demo"
  mkdir -p "$folder"
  [ -n "$config" ] && printf '%s\r\n' "$config" >"$folder/config.ini"
  case "$*" in
    *"$work/"*) export KESTRUNE_GAME_PASSWORD=$packed ;;
    *) unset KESTRUNE_GAME_PASSWORD ;;
  esac
  KES_TEST_FRAME_DUMP=$box/frame.ppm KES_TEST_FRAME_DUMP_AT=2 \
    player_start "$player" -w -nv "$@" >"$box/out.txt" 2>"$box/err.txt"
  local pid=$PLAYER_PID
  check "$name: a frame was presented" wait_for "$box/frame.ppm" "$pid"
  kill -TERM "$pid" 2>/dev/null
  player_wait "$pid"; rc=$?
  check "$name: exit 0 after quit (got $rc)" test "$rc" -eq 0
  check "$name: the frame is ${width} x ${height}" \
    bash -c 'head -c 20 "$1" | tr "\n" " " | grep -q "^P6 $2 $3 255"' _ "$box/frame.ppm" "$width" "$height"
  check "$name: the warning" has "$folder/messages.log" "$warning"
  check "$name: the game loaded" has "$folder/messages.log" "Time needed for loading game: "
  check "$name: nothing blames the game file" \
    lacks -e 'Init failed' -e 'game file is corrupt' "$folder/messages.log" "$box/err.txt"
}

run "config 0x0" 1280 720 "The window size 0x0 cannot be used" "Resolution = 0x0" "$demo"
run "config 1x1" 1280 720 "The window size 1x1 cannot be used" "Resolution = 1x1" "$demo"
run "config 65535x65535" 1280 720 \
  "The window size 65535x65535 cannot be used (it must be from 64x64 to 16384x16384 pixels); the game's size, 1280x720, is used instead." \
  "Resolution = 65535x65535" "$demo"
run "-r 1x1" 1280 720 "The window size 1x1 cannot be used" "" -r 1x1 "$demo"
for size in 0x0 1280x-720; do
  for form in xml bin; do
    run "game $size ($form)" 1024 768 \
      "The game's resolution $size cannot be shown (each side must be at least 64 pixels); the desktop's size, 1024x768, is used instead." \
      "" "$work/res${size}-$form.kes"
  done
done

[ $fail -eq 0 ] && echo "player window size: all checks passed"
exit $fail
