#!/usr/bin/env bash
# Whole-program checks of the volumes that kestrune-player writes back into the user's config.ini
# at its exit, with a small game made here whose start script logs the music volume it starts
# with and then sets it one lower (40 becomes 39: a line of the same length).
# - A config.ini that the player reads stays one it reads after its own write-back: one of exactly
#   1 MiB with LF lines and its volume lines is written back with its LF lines, no larger, and the
#   next start reads the new volume; one 60 bytes below 1 MiB without volume lines, which the
#   volume lines would take beyond 1 MiB, is left as it is with a warning, and the next start
#   still reads it.
# - The written-back file keeps the old one's mode (0600 stays readable by its user alone), its
#   access ACL (user 1234 may read it, its group may not) and, when the test runs as the superuser,
#   its owner and group; a file its user made read-only (0444) is left as it is, and the log says
#   that the volumes were not written and why. The mode bits decide, so this holds for the
#   superuser, who could write the file, too.
# - A link or a second name of another file planted as config.tmp is never written through.
# - A config.ini that is a link into another folder: the new file made beside the linked file is
#   written through the descriptor that made it, so that a second name of another file put in its
#   place while the player writes (under gdb, stopped just after it made it) is not written
#   through, nor put in the linked file's place.
# Argument: the player.
set -u
player=$(realpath "$1")
. "$(dirname "$0")/player_run.sh"
fail=0
export KES_MESSAGEBOX_TO_LOG=1 ALSOFT_DRIVERS=null
# Mesa's driver leaks what LeakSanitizer cannot name once it is unloaded.
export ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:abort_on_error=0

game=$(mktemp -d)
trap 'kes_player_cleanup; rm -rf "$game"' EXIT
script_game "$game/config.ked" "Config Test" "$(cat <<'LUA'
print('Config game: music=' .. getVolume(eMusicVolume))
setVolume(eMusicVolume, getVolume(eMusicVolume) - 1)
LUA
)"
mib=1048576

# start: one run of the game in the current sandbox, ended by its script's quit; its exit status
# in rc, its log in log.
start() {
  printf '%s\n' "3 quit" >quit.txt
  KES_TEST_FRAME_MS=20 KES_TEST_SCRIPT=$PWD/quit.txt player_run "$player" -w -nv "$game/config.ked" \
    >out.txt 2>err.txt
  rc=$?
  log=$folder/messages.log
}
# music: the music volume the last run started with.
music() { sed -n 's/.*Message: Config game: music=\([0-9]*\) .*/\1/p' "$log"; }
# padded SIZE TAIL: comment lines of LF lines, then TAIL, SIZE bytes in all.
padded() {
  { yes '# a comment line that pads the settings file to its size' | head -c $(($1 - ${#2} - 1)); printf '\n%s' "$2"; }
}
fresh() {
  player_box
  folder="$XDG_DATA_HOME/Kestrune/Config Test"
  mkdir -p "$folder"
}

# ---- a config.ini of exactly 1 MiB with LF lines and its volume lines ----
fresh
padded $mib $'MusicVolume = 40\nSoundVolume = 100\nSpeechVolume = 100\nMovieVolume = 100\nGlobalVolume = 100\n' \
  >"$folder/config.ini"
check "1 MiB: the file is 1 MiB" test "$(stat -c %s "$folder/config.ini")" -eq $mib
start
check "1 MiB: exit 0 after its script's quit (got $rc)" test "$rc" -eq 0
check "1 MiB: the volume in it was read (got '$(music)')" test "$(music)" = 40
check "1 MiB: written back no larger (got $(stat -c %s "$folder/config.ini") bytes)" \
  test "$(stat -c %s "$folder/config.ini")" -le $mib
check "1 MiB: its lines keep their LF ends" lacks $'\r' "$folder/config.ini"
check "1 MiB: the new volume is in it" grep -qx "MusicVolume = 39" "$folder/config.ini"
start
check "1 MiB, next start: exit 0 (got $rc)" test "$rc" -eq 0
check "1 MiB, next start: the file is read" lacks 'is larger than 1 MiB' "$log"
check "1 MiB, next start: the written volume is read (got '$(music)')" test "$(music)" = 39

# ---- 60 bytes below 1 MiB, without volume lines ----
fresh
padded $((mib - 60)) $'Language = en\n' >"$folder/config.ini"
sum=$(md5sum <"$folder/config.ini")
start
check "60 bytes below: exit 0 after its script's quit (got $rc)" test "$rc" -eq 0
check "60 bytes below: the warning" \
  grep -qF "Warning: Volumes not written: $folder/config.ini would grow larger than 1 MiB" "$log"
check "60 bytes below: left as it was" test "$(md5sum <"$folder/config.ini")" = "$sum"
start
check "60 bytes below, next start: exit 0 (got $rc)" test "$rc" -eq 0
check "60 bytes below, next start: the file is read" lacks 'is larger than 1 MiB' "$log"

# ---- the file's mode and owner ----
# mode_of FILE: its mode and, as the superuser, owner and group ("600" or "640 65534:65534"), and
# its access ACL ("user::rw- user:1234:r-- group::--- mask::r-- other::---").
mode_of() {
  if [ "$(id -u)" = 0 ]; then stat -c '%a %u:%g' "$1"; else stat -c '%a' "$1"; fi
  getfacl -cnE -- "$1" 2>/dev/null | tr '\n' ' '
}
for mode in 600 640; do
  fresh
  printf 'Language = de\nMusicVolume = 40\n' >"$folder/config.ini"
  chmod "$mode" "$folder/config.ini"
  # Another owner and group (nobody's), which only the superuser can give and keep; at 640 an access
  # ACL that lets user 1234 read it and its group not (ls shows 640 still), which it keeps too.
  if [ "$(id -u)" = 0 ]; then chown 65534:65534 "$folder/config.ini"; fi
  if [ "$mode" = 640 ]; then setfacl --set u::rw-,u:1234:r--,g::---,m::r--,o::--- "$folder/config.ini"; fi
  was=$(mode_of "$folder/config.ini")
  # Something planted under the name of the temporary file the write-back makes (a symbolic link,
  # or a second name of a file of the user's) is never written through: the file stays as it was,
  # and config.ini stays a file of its own.
  echo "the user's own file" >"$HOME/precious.txt"
  if [ "$mode" = 600 ]; then planted="a link"; ln -s "$HOME/precious.txt" "$folder/config.tmp"
  else planted="a hard link"; ln "$HOME/precious.txt" "$folder/config.tmp"; fi
  start
  check "mode $mode, $planted named config.tmp: the file it names is left as it was" \
    test "$(cat "$HOME/precious.txt")" = "the user's own file"
  check "mode $mode, $planted named config.tmp: config.ini is a file of its own" \
    test -f "$folder/config.ini" -a ! -L "$folder/config.ini" -a "$(stat -c %h "$folder/config.ini")" = 1
  check "mode $mode, $planted named config.tmp: it is gone" test ! -e "$folder/config.tmp" -a ! -L "$folder/config.tmp"
  check "mode $mode: exit 0 after its script's quit (got $rc)" test "$rc" -eq 0
  check "mode $mode: the volumes are written back" grep -qx "MusicVolume = 39" "$folder/config.ini"
  check "mode $mode: mode, ACL (and owner) kept (was '$was', got '$(mode_of "$folder/config.ini")')" \
    test "$(mode_of "$folder/config.ini")" = "$was"
done
fresh
printf 'Language = de\nMusicVolume = 40\n' >"$folder/config.ini"
chmod 444 "$folder/config.ini"
sum=$(md5sum <"$folder/config.ini")
start
check "read-only: exit 0 after its script's quit (got $rc)" test "$rc" -eq 0
check "read-only: left as it was" test "$(md5sum <"$folder/config.ini")" = "$sum"
check "read-only: still read-only (got $(stat -c %a "$folder/config.ini"))" test "$(stat -c %a "$folder/config.ini")" = 444
check "read-only: the log says the volumes were not written and why" \
  grep -qF "Warning: Volumes not written: $folder/config.ini is read-only" "$log"
check "read-only: nothing left beside it" test "$(ls "$folder" | grep -c tmp)" -eq 0

# ---- a linked config.ini whose new file is replaced while it is written ----
fresh
mkdir "$BOX/shared"
printf 'Language = de\nMusicVolume = 40\n' >"$BOX/shared/settings.ini"
ln -s "$BOX/shared/settings.ini" "$folder/config.ini"
echo "the user's own file" >"$HOME/precious.txt"
# Run as the player stops, just after it made the file: a second name of precious.txt takes its name
# (the files come from the environment).
cat >"$BOX/replace.sh" <<'REPLACE'
for made in "$KES_TARGET.tmp-"*; do ln -f "$KES_PRECIOUS" "$made" && echo "$made" >"$KES_REPLACED"; done
REPLACE
printf '%s\n' "3 quit" >quit.txt
KES_REPLACE=$BOX/replace.sh KES_TARGET=$BOX/shared/settings.ini KES_PRECIOUS=$HOME/precious.txt KES_REPLACED=$BOX/replaced \
  KES_TEST_FRAME_MS=20 KES_TEST_SCRIPT=$PWD/quit.txt player_run gdb -q -batch -nx -ex 'handle all nostop noprint pass' \
  -ex 'break PlatformCreateSiblingFile' -ex run -ex finish -ex 'shell sh "$KES_REPLACE"' -ex continue \
  --args "$player" -w -nv "$game/config.ked" >gdb.txt 2>err.txt
log=$folder/messages.log
check "replaced while written: the file made beside the linked file was replaced" test -s "$BOX/replaced"
check "replaced while written: the file put in its place is left as it was" \
  test "$(cat "$HOME/precious.txt")" = "the user's own file"
check "replaced while written: the linked file is a file of its own" \
  test "$(stat -c %h "$BOX/shared/settings.ini")" = 1 -a "$(head -n 1 "$BOX/shared/settings.ini")" = "Language = de"
check "replaced while written: config.ini is still the link" test "$(readlink "$folder/config.ini")" = "$BOX/shared/settings.ini"
check "replaced while written: the log says the volumes were not written and why" \
  grep -qF "Error: Volumes not written: $(cat "$BOX/replaced" 2>/dev/null) was replaced by another file while it was written" "$log"

[ $fail -eq 0 ] && echo "player config: all checks passed"
exit $fail
