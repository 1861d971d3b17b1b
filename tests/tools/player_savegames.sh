#!/usr/bin/env bash
# Whole-program checks of the player's savegame folder and of the script variables in savegames,
# with a small game made here: its first scene is a menu with two savegame areas, and its start
# script registers a key handler that logs its globals and the rows of the ScriptVariables table
# ("p") and sets one global to nil ("n").
# - Leftovers of interrupted saves: the savegame folder holds only the temporary files that a save
#   killed while writing leaves ("savegame05.dat.tmp-" and twelve hex digits, also a bookmark's).
#   The menu lists no savegame, so the first area's slot is a new slot 0: saving there writes
#   savegame00.dat (not savegame05.dat), and the leftovers are gone.
# - The same run saves twice more, each time after another user has taken over the name of the
#   player's private temporary folder (with a link under the snapshot's name): the snapshots go
#   into the player's own folder, wherever it was moved, nothing is written through the link, and
#   the other user's folders stay. Then the player's folder is removed (as a clean-up of old
#   temporary files would): the next save makes a new private folder, locked and marked, which the
#   player holds and saves into; a folder that was only moved is used on, with no new one made.
#   That folder is removed in the middle of the next save, once its snapshot is written (RenameStop,
#   preloaded, stops the player there), and the other user puts a folder under its name in capitals
#   beside it, with a file under the snapshot's name: the save is refused, and the savegame keeps
#   its last snapshot, not the other user's bytes. Then the temporary folder (TMPDIR) is taken away
#   with the player's folder: the next save makes its folder in /tmp, and a warning says so,
#   naming both; once TMPDIR's folder is back, the folder after it is made there again.
# - A TMPDIR the player may not write (another user's folder of mode 0755): a save with its snapshot
#   makes the player's private folder in /tmp instead, and a warning names both folders and the
#   system's reason; the savegame is made, and the folder in /tmp goes at the player's exit.
# - Four save and load cycles of bookmark 1, one global set to nil after the first load: after each
#   load the table holds the loaded savegame's rows once, the row count stays the same from cycle
#   to cycle, and the global stays nil.
# - A savegame whose game state is empty (0 bytes): a bookmark made by the player, repacked by
#   kestool with an empty state entry, is refused with the reader's error when the running game
#   loads it and when the start-up loads it (-s 1): no "Savegame loaded", and the game goes on as
#   it was (a global changed before the load keeps its value).
# - A data folder named through a link and ".." (XDG_DATA_HOME=<run>/lnk/../xdg with lnk -> real/sub,
#   so the folder is <run>/real/xdg): the bookmark is saved there, no error is logged and no new
#   file is left beside it.
# - A file-size limit below the savegame's size (ulimit -f): saving over an existing bookmark fails
#   like a full disk, not by ending the player: the failure is logged, the old bookmark stays as it
#   was, and the player goes on and ends by its script's quit with 0. The start script gives the
#   game a global of 256 KiB, which goes into every savegame.
# - A file-size limit below the log's size (1 KiB), and a log file on a full disk (-lf /dev/full):
#   the log that cannot be written says so once on standard error and goes on there, so that the
#   failed save is reported.
# Arguments: the player, kestool and the RenameStop library.
set -u
player=$(realpath "$1")
tool=$(realpath "$2")
renamestop=$(realpath "$3")
. "$(dirname "$0")/player_run.sh"
work=$(mktemp -d)
trap 'kes_player_cleanup; rm -rf "$work"' EXIT
fail=0
export KES_MESSAGEBOX_TO_LOG=1 ALSOFT_DRIVERS=null
# The savegame password setting, which kestool needs to repack a savegame.
export KESTRUNE_SAVEGAME_PASSWORD="slot-test-7"
# Mesa's driver leaks what LeakSanitizer cannot name once it is unloaded. A run with RenameStop
# preloaded loads it before the sanitizers' runtime.
export ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:abort_on_error=0:verify_asan_link_order=0

game=$work/slots.ked
cat >"$game" <<'GAME'
<?xml version="1.0" encoding="UTF-8"?>
<KestruneAdventure projectType="0" revision="1" version="178">
	<Game name="Game" id="1" order="0" lastModified="0" GameCompanyName="Kestrune" GameGameName="Slot Test">
		<GameSceneLinks>
			<Link parentLink="T" id="0" tableId="4"/>
		</GameSceneLinks>
		<GameScriptLinks>
			<Link parentLink="T" id="0" tableId="30"/>
		</GameScriptLinks>
		<GameCharacterLinks>
			<Link parentLink="T" id="0" tableId="0"/>
		</GameCharacterLinks>
		<GameFirstScene id="0" tableId="4"/>
		<GameWindowResolution x="640" y="480"/>
		<GameFirstCharacter id="0" tableId="0"/>
	</Game>
	<Characters newId="1" versionedId="1" tableId="0">
		<Character name="Tester" id="0" order="0" lastModified="0">
		</Character>
	</Characters>
	<Scenes newId="1" versionedId="1" tableId="4">
		<Scene name="Menu" id="0" order="0" lastModified="0" SceneIsMenu="T">
			<SceneSavegameAreas>
				<rect top="40" left="40" bottom="139" right="199"/>
				<rect top="40" left="240" bottom="139" right="399"/>
			</SceneSavegameAreas>
		</Scene>
	</Scenes>
	<Scripts newId="1" versionedId="1" tableId="30">
		<Script name="Start" id="0" order="0" lastModified="0" ScriptType="1" ScriptScript="keep = 'kept'
gone = 'here'
function onSlotKey(kind, name, code, modifiers)
  if kind ~= eEvtKeyDown then return false end
  if name == 'N' then gone = nil end
  if name == 'P' then
    local rows, goneRows = ScriptVariables.__len, 0
    for i = 1, rows do
      if ScriptVariables[i]:getName() == 'gone' then goneRows = goneRows + 1 end
    end
    print('Slot game: gone=' .. tostring(gone) .. ' keep=' .. tostring(keep) .. ' rows=' .. rows .. ' goneRows=' .. goneRows)
  end
  return false
end
registerEventHandler('keyEvent', 'onSlotKey')
if os.getenv('SLOT_GAME_BIG') then big = string.rep('b', 262144) end
print('Slot game: start script ran')"/>
	</Scripts>
</KestruneAdventure>
GAME

# play NAME LINES...: the game in the sandbox $work/NAME under a test script of these lines (each
# "FRAME VERB ARGS"), with the player's options in the array `options` (none by default) and,
# when `limit` is set, under that file-size limit (ulimit -f, KiB); its exit status in `rc`. Files
# put into $work/NAME before the call stay. With `linked` set, its data folder is named through a
# link and ".." (data_of says where it is). With `tmpdir` set, that is its temporary folder; with
# `during` set, that command runs while the player does (its pid in PLAYER_PID). With `preload`
# set, that library is preloaded into the player, with the variables of the array `preload_env`.
# With `runner` set, the player runs under that command (its words split at spaces).
options=()
limit=
linked=
tmpdir=
during=
preload=
preload_env=()
runner=
play() {
  local name=$1 box=$work/$1 data=$work/$1/data
  shift
  mkdir -p "$box/home" "$box/data" "$box/config" "$box/work"
  if [ -n "$linked" ]; then
    mkdir -p "$box/real/sub"
    ln -sfn real/sub "$box/lnk"
    data=$box/lnk/../xdg
  fi
  printf '%s\n' "$@" >"$box/script.txt"
  # Under a limit the player's standard error goes through a pipe to a reader outside it, as to a
  # terminal: a file would be held to the limit too.
  local errors=$box/err.txt reader=
  if [ -n "$limit" ]; then
    errors=$box/err.pipe
    rm -f "$errors"
    mkfifo "$errors"
    cat "$errors" >"$box/err.txt" &
    reader=$!
  fi
  (
    exec 3>"$errors"  # first: the reader ends with this shell, whatever happens in it
    export HOME=$box/home XDG_DATA_HOME=$data XDG_CONFIG_HOME=$box/config
    cd "$box/work" || exit 1
    if [ -n "$limit" ]; then ulimit -f "$limit" || exit 1; fi
    if [ -n "$tmpdir" ]; then export TMPDIR=$tmpdir; fi
    if [ -n "$preload" ]; then
      # The loader splits LD_PRELOAD at spaces and colons, which the build's path may hold: the
      # library is copied into the run's folder and named from there.
      cp "$preload" preloaded.so || exit 1
      export LD_PRELOAD=./preloaded.so "${preload_env[@]}"
    fi
    KES_TEST_FRAME_MS=20 KES_TEST_SEED=5 KES_TEST_SCRIPT=$box/script.txt \
      player_start $runner "$player" -w -nv "$game" "${options[@]}" >"$box/out.txt" 2>&3
    unset LD_PRELOAD
    if [ -n "$during" ]; then $during; fi
    player_wait
  )
  rc=$?
  if [ -n "$reader" ]; then wait "$reader"; fi
}
# run NAME LINES...: play; the run must end by its script's quit with exit 0 and log no error.
run() {
  play "$@"
  check "$1: the run ends by its script's quit with exit 0 (got $rc)" test "$rc" -eq 0
  check "$1: no error logged" lacks 'Error' "$(log_of "$1")"
}
data_of() { if [ -L "$work/$1/lnk" ]; then echo "$work/$1/real/xdg"; else echo "$work/$1/data"; fi; }
log_of() { echo "$(data_of "$1")/Kestrune/Slot Test/messages.log"; }
saves_of() { echo "$(data_of "$1")/Kestrune/Slot Test/Savegames"; }

# ---- leftovers of interrupted saves; the temporary folder taken over between saves ----
saves=$(saves_of leftovers)
mkdir -p "$saves"
leftovers=(savegame05.dat.tmp-0123456789ab bookmark02.dat.tmp-00000000abcd)
for f in "${leftovers[@]}"; do printf 'cut short' >"$saves/$f"; done
# The slot's snapshot is written to the player's private temporary folder, below a temporary
# folder anyone may write, without the sticky bit. The run stops after its first save; another
# user (the superuser's runs: uid 65534) moves the player's folder away and puts a folder of its
# own under its name, holding a link under the snapshot's name to a file of the superuser's. The
# second save writes its snapshot in the player's own folder, wherever that is now, and nothing
# through the link; the same once the other user's folder is a link to a folder of its own. The
# player's folder goes at its exit; the other user's folders and links stay.
shared=$work/shared-tmp
mkdir -p "$shared"
chmod 2777 "$shared"
echo "the superuser's own file" >"$work/own.txt"
if [ "$(id -u)" = 0 ]; then other="setpriv --reuid 65534 --regid 65534 --clear-groups"; else other=""; fi
take_over() {  # take_over PASS HOW: waits for the stop at PASS, puts the other user's folder (HOW: folder or link) in place, lets the run go on
  local pid own
  pid=$(stopped_at "$(log_of leftovers)" "$1")
  [ -n "$pid" ] || return
  own=$(find "$shared" -mindepth 1 -maxdepth 1 -name 'kestrune-??????' | head -n 1)
  chmod o+x "$work"
  if [ "$2" = folder ]; then
    $other mv "$own" "$shared/moved-away"
    $other mkdir "$own"
    $other ln -s "$work/own.txt" "$own/ktp_savepic0.webp"
  else
    $other mv "$own" "$shared/others"
    $other ln -s others "$own"
  fi
  chmod o-x "$work"
  echo "$own" >"$work/taken.txt"
  go_on "$pid"
}
# The player's folders below the shared folder (not links), one a line.
own_folders() { find "$shared" -mindepth 1 -maxdepth 1 -type d \( -name 'kestrune-??????' -o -name moved-away \); }
# At pass 13 the player's folder, moved away and used on, is the only one it made; it is removed.
# At pass 16, after the next save, the player has made a new one.
remove_folder() {
  local pid
  pid=$(stopped_at "$(log_of leftovers)" 13)
  own_folders >"$work/before-removal.txt"
  rm -rf "$shared/moved-away"
  [ -n "$pid" ] && go_on "$pid"
  pid=$(stopped_at "$(log_of leftovers)" 16)
  local made
  made=$(own_folders)
  echo "$made" >"$work/remade.txt"
  if [ -n "$made" ] && [ -n "$pid" ] && [ "$(wc -l <<<"$made")" = 1 ]; then
    if ! flock -n "$made" true; then echo locked >>"$work/remade.txt"; fi
    if [ -f "$made/.kestrune-temp" ]; then echo marked >>"$work/remade.txt"; fi
    stat -c %a "$made" >>"$work/remade.txt"
    local fd id
    id=$(stat -c %d:%i "$made")
    for fd in /proc/"$pid"/fd/*; do
      [ "$(stat -L -c %d:%i "$fd" 2>/dev/null)" = "$id" ] && { echo held >>"$work/remade.txt"; break; }
    done
  fi
  [ -n "$pid" ] && go_on "$pid"
}
# snapshot_stop N PASS: waits for RenameStop's stop right after the N-th snapshot was put in
# place, or for the run's stop at PASS (the tool did not stop it) or its end; the stopped
# process's pid, empty if none.
snapshot_stop() {
  local err=$work/leftovers/err.txt line="Rename stop: rename $1 to ktp_savepic0.webp (process "
  while ! grep -qF -- "$line" "$err" 2>/dev/null &&
    ! grep -qF -- "Test hook: the run stops at pass $2 " "$(log_of leftovers)" 2>/dev/null && running "$PLAYER_PID"; do
    sleep 0.1
  done
  sed -n "s/^Rename stop: rename $1 to ktp_savepic0\.webp (process \([0-9]*\)).*/\1/p" "$err" | head -n 1
}
# The fifth snapshot (pass 18's save) is written into the folder made at pass 15, and the run
# stops: the folder is removed (as a clean-up would), and the other user puts a folder under its
# name in capitals beside it, holding a file under the snapshot's name.
case_folder() {
  local pid folder upper
  pid=$(snapshot_stop 5 19)
  [ -n "$pid" ] || return
  echo stopped >"$work/case-stop.txt"
  folder=$(head -n 1 "$work/remade.txt")
  cp "$saves/savegame00.dat" "$work/before-case.dat"
  [[ $folder == "$shared"/kestrune-?????? ]] && rm -rf "$folder"
  upper=$shared/$(basename "$folder" | tr '[:lower:]' '[:upper:]')
  chmod o+x "$work"
  $other mkdir "$upper"
  $other sh -c 'printf "another user" >"$1"' _ "$upper/ktp_savepic0.webp"
  chmod o-x "$work"
  echo "$upper" >"$work/upper.txt"
  go_on "$pid"
}
# At pass 19 the folder made after the refused save is removed, and the shared temporary folder
# with it (moved out of TMPDIR's way); at pass 22 it is back, and the folder that the save at pass
# 21 made in /tmp is removed. At pass 25 the folder that the save at pass 24 made is moved away by
# the other user: the exit takes it where it is.
tmpdir_gone() {
  local pid made
  pid=$(stopped_at "$(log_of leftovers)" 19)
  [ -n "$pid" ] || return
  cp "$saves/savegame00.dat" "$work/after-case.dat"
  made=$(own_folders)
  echo "$made" >"$work/before-gone.txt"
  [ "$(wc -l <<<"$made")" = 1 ] && [[ $made == "$shared"/kestrune-?????? ]] && rm -rf "$made"
  mv "$shared" "$work/shared-gone"
  go_on "$pid"
  pid=$(stopped_at "$(log_of leftovers)" 22)
  [ -n "$pid" ] || return
  made=$(sed -n "s/.*the private temporary folder is made in '\/tmp' instead, as '\(\/tmp\/kestrune-[A-Za-z0-9]\{6\}\)'.*/\1/p" \
    "$(log_of leftovers)" | head -n 1)
  echo "$made" >"$work/default-made.txt"
  [ -d "$made" ] && [ ! -L "$made" ] && echo folder >>"$work/default-made.txt"
  mv "$work/shared-gone" "$shared"
  [ -n "$made" ] && rm -rf "$made"
  go_on "$pid"
  pid=$(stopped_at "$(log_of leftovers)" 25)
  [ -n "$pid" ] || return
  made=$(own_folders)
  echo "$made" >"$work/last.txt"
  if [ -n "$made" ] && [ "$(wc -l <<<"$made")" = 1 ]; then
    (cd "$shared" && $other mv "$(basename "$made")" moved-again)
  fi
  go_on "$pid"
}
all_changes() { take_over 7 folder; take_over 10 link; remove_folder; case_folder; tmpdir_gone; }
during=all_changes
tmpdir=$shared
preload=$renamestop
preload_env=(KES_SHIM_STOP_AFTER_RENAME_TO=ktp_savepic0.webp KES_SHIM_STOP_AT_RENAME=5)
# Area 0 spans (40, 40) to (199, 139).
play leftovers "0 move 300 300" "3 click 100 90" "6 save -1" "7 stop" "9 save -1" "10 stop" "12 save -1" "13 stop" \
  "15 save -1" "16 stop" "18 save -1" "19 stop" "21 save -1" "22 stop" "24 save -1" "25 stop" "27 quit"
during=
tmpdir=
preload=
preload_env=()
log=$(log_of leftovers)
check "leftovers: the run ends by its script's quit with exit 0 (got $rc)" test "$rc" -eq 0
check "leftovers: no error logged but the refused save's (got $(grep 'Error' "$log" | grep -cv -e 'SaveGame: Write to disk failed' -e "The test script's save of slot -1 failed"))" \
  test "$(grep 'Error' "$log" | grep -cv -e 'SaveGame: Write to disk failed' -e "The test script's save of slot -1 failed")" -eq 0
taken=$(cat "$work/taken.txt" 2>/dev/null)
check "taken-over temporary folder: the saves after the first but the refused one were made" \
  test "$(grep -c 'Test hook: saved slot -1' "$log")" -eq 6
check "moved temporary folder: used on, no new one made (got '$(cat "$work/before-removal.txt" 2>/dev/null)')" \
  test "$(cat "$work/before-removal.txt" 2>/dev/null)" = "$shared/moved-away"
remade=$(head -n 1 "$work/remade.txt" 2>/dev/null)
check "removed temporary folder: the next save made a new one (got '$remade')" \
  bash -c '[[ $1 == "$2"/kestrune-?????? ]]' _ "$remade" "$shared"
check "removed temporary folder: the new one is held, locked and marked, with mkdtemp's mode (got $(tail -n +2 "$work/remade.txt" 2>/dev/null | tr '\n' ' '))" \
  test "$(tail -n +2 "$work/remade.txt" 2>/dev/null | tr '\n' ' ')" = "locked marked 2700 held "
# The removed folder's name in capitals, another user's.
upper=$(cat "$work/upper.txt" 2>/dev/null)
check "removed temporary folder in capitals: RenameStop stopped the save after its snapshot" \
  test -s "$work/case-stop.txt"
"$tool" container extract "$work/after-case.dat" 1 --password "$KESTRUNE_SAVEGAME_PASSWORD" >"$work/case-snapshot" 2>/dev/null
check "removed temporary folder in capitals: the other user's file is not the savegame's snapshot (got '$(head -c 12 "$work/case-snapshot" | tr -cd '[:print:]')')" \
  test "$(head -c 4 "$work/case-snapshot")" = RIFF
check "removed temporary folder in capitals: the save is refused, the savegame stays as it was" \
  cmp -s "$work/before-case.dat" "$work/after-case.dat"
check "removed temporary folder in capitals: the refused save is logged once" \
  test "$(grep -c 'SaveGame: Write to disk failed' "$log")" -eq 1
check "removed temporary folder in capitals: the other user's folder and file stay" \
  test "$(cat "$upper/ktp_savepic0.webp" 2>/dev/null)" = "another user"
check "removed temporary folder in capitals: the next folder was made after the refused save (got '$(cat "$work/before-gone.txt" 2>/dev/null)')" \
  bash -c '[[ $1 == "$2"/kestrune-?????? ]]' _ "$(cat "$work/before-gone.txt" 2>/dev/null)" "$shared"
# The shared temporary folder taken away while the player runs.
said=$(grep -F "The temporary folder '$shared' that TMPDIR names cannot be used (No such file or directory): the private temporary folder is made in '/tmp' instead, as '/tmp/kestrune-" "$log")
check "TMPDIR gone: a warning names both folders, once (got '$said')" \
  test "$(grep -c . <<<"$said")" -eq 1 -a "$(grep -c 'Warning: The temporary folder' <<<"$said")" -eq 1
check "TMPDIR gone: the save made its folder in /tmp (got $(tr '\n' ' ' <"$work/default-made.txt" 2>/dev/null))" \
  bash -c '[[ $1 == /tmp/kestrune-??????" folder " ]]' _ "$(tr '\n' ' ' <"$work/default-made.txt" 2>/dev/null)"
last=$(cat "$work/last.txt" 2>/dev/null)
check "TMPDIR back: the next folder is made there again (got '$last')" \
  bash -c '[[ $1 == "$2"/kestrune-?????? ]]' _ "$last" "$shared"
check "removed temporary folder: the last one, moved away, went at the player's exit (got '$(ls -A "$shared")')" \
  test ! -e "$shared/moved-again" -a -n "$last" -a ! -e "${last:-none}"
check "taken-over temporary folder: the file the link names is as it was" \
  test "$(cat "$work/own.txt")" = "the superuser's own file"
check "taken-over temporary folder: the other user's link stays" test -L "$shared/others/ktp_savepic0.webp"
check "taken-over temporary folder: the other user's folder under the player's name stays" test -L "$taken"
check "taken-over temporary folder: the player's own folder went at its exit (got '$(ls -A "$shared")')" \
  test ! -e "$shared/moved-away"
"$tool" container extract "$saves/savegame00.dat" 1 --password "$KESTRUNE_SAVEGAME_PASSWORD" >"$work/snapshot.webp"
check "taken-over temporary folder: the savegame holds the last snapshot" \
  test "$(head -c 4 "$work/snapshot.webp")" = RIFF -a "$(stat -c %s "$work/snapshot.webp")" -gt 40
check "leftovers: the save in the first area writes slot 0" test -s "$saves/savegame00.dat"
check "leftovers: no slot is taken from a temporary file" test ! -e "$saves/savegame05.dat"
for f in "${leftovers[@]}"; do check "leftovers: $f is removed" test ! -e "$saves/$f"; done
check "leftovers: the removal is logged" grep -q "Removed the unfinished savegame file" "$(log_of leftovers)"
check "leftovers: the folder holds the savegame alone (got $(ls "$saves" | tr '\n' ' '))" \
  test "$(ls "$saves")" = savegame00.dat

# ---- a temporary folder the player may not write ----
# TMPDIR names another user's folder of mode 0755 (the superuser's run goes without the right to
# pass over file modes, so that the modes bind it as they bind a user; another user's run: its own
# folder of mode 0555). The save in the first area, with its snapshot, makes the savegame.
closed=$work/closed-tmp
mkdir -p "$closed"
if [ "$(id -u)" = 0 ]; then
  chown 65534:65534 "$closed"
  chmod 755 "$closed"
  runner="setpriv --inh-caps=-dac_override,-dac_read_search --bounding-set=-dac_override,-dac_read_search"
else
  chmod 555 "$closed"
fi
tmpdir=$closed
run closedtmp "0 move 300 300" "3 click 100 90" "6 save -1" "8 quit"
tmpdir=
runner=
log=$(log_of closedtmp)
said=$(grep -F "Warning: The temporary folder '$closed' that TMPDIR names cannot be used (Permission denied): the private temporary folder is made in '/tmp' instead, as '/tmp/kestrune-" "$log")
check "TMPDIR not writable: a warning names both folders and the reason, once (got '$said')" \
  test "$(grep -c . <<<"$said")" -eq 1
check "TMPDIR not writable: the save is made" grep -q 'Test hook: saved slot -1' "$log"
"$tool" container extract "$(saves_of closedtmp)/savegame00.dat" 1 --password "$KESTRUNE_SAVEGAME_PASSWORD" \
  >"$work/closed-snapshot" 2>/dev/null
check "TMPDIR not writable: the savegame holds its snapshot (got '$(head -c 12 "$work/closed-snapshot" | tr -cd '[:print:]')')" \
  test "$(head -c 4 "$work/closed-snapshot")" = RIFF
made=$(sed -n "s/.* as '\(\/tmp\/kestrune-[A-Za-z0-9]\{6\}\)'.*/\1/p" <<<"$said")
check "TMPDIR not writable: the folder made in /tmp went at the player's exit (got '$made')" \
  test -n "$made" -a ! -e "${made:-/none}"
check "TMPDIR not writable: nothing is left in TMPDIR's folder (got '$(ls -A "$closed")')" test -z "$(ls -A "$closed")"

# ---- script variables over four save and load cycles ----
lines=("0 move 300 300" "2 key p")
frame=4
for cycle in 1 2 3 4; do
  lines+=("$frame save 1" "$((frame + 2)) load 1" "$((frame + 4)) key p")
  [ "$cycle" = 1 ] && lines+=("$((frame + 6)) key n")
  frame=$((frame + 8))
done
lines+=("$frame quit")
run cycles "${lines[@]}"
got=$(sed -n 's/.*Message: Slot game: \(gone=.*\) (kesLua\.cpp.*/\1/p' "$(log_of cycles)")
mapfile -t seen <<<"$got"
check "cycles: five reports (got ${#seen[@]}: $(tr '\n' '|' <<<"$got"))" test "${#seen[@]}" -eq 5
check "cycles: before any save the table is empty (got '${seen[0]:-}')" \
  test "${seen[0]:-}" = "gone=here keep=kept rows=0 goneRows=0"
first=${seen[1]:-}
rows=${first#*rows=}
rows=${rows%% *}
check "cycles: the first load brings the global back once (got '$first')" \
  test "$first" = "gone=here keep=kept rows=$rows goneRows=1"
for i in 2 3 4; do
  check "cycles: load $i keeps the nil global nil and holds its savegame's rows once (got '${seen[$i]:-}')" \
    test "${seen[$i]:-}" = "gone=nil keep=kept rows=$((rows - 1)) goneRows=0"
done
check "cycles: the bookmark is in the savegame folder" test -s "$(saves_of cycles)/bookmark01.dat"

# reports NAME: the key p reports of that run, one a line.
reports() { sed -n 's/.*Message: Slot game: \(gone=.*\) (kesLua\.cpp.*/\1/p' "$(log_of "$1")"; }

# ---- a savegame whose game state is empty ----
# The bookmark is made in a data folder named through a link and "..".
linked=1
run emptymade "0 move 300 300" "2 save 1" "4 quit"
linked=
made=$(saves_of emptymade)/bookmark01.dat
check "linked data folder: the bookmark is saved in the folder the link leads to" test -s "$made"
check "linked data folder: nothing where the name read without the link leads" test ! -e "$work/emptymade/xdg"
check "linked data folder: no new file left beside the slots (got $(find "$work/emptymade" -name '*.tmp-*'))" \
  test -z "$(find "$work/emptymade" -name '*.tmp-*')"
"$tool" container list "$made" --password "$KESTRUNE_SAVEGAME_PASSWORD" >"$work/entries.txt"
check "empty state: the bookmark holds its state alone (got $(head -n 1 "$work/entries.txt"))" \
  test "$(head -n 1 "$work/entries.txt")" = "entries 1"
: >"$work/empty-state"
for name in emptyload emptystart; do
  mkdir -p "$(saves_of "$name")"
  "$tool" container pack "$(saves_of "$name")/bookmark01.dat" --password "$KESTRUNE_SAVEGAME_PASSWORD" \
    "0:$work/empty-state" || check "empty state: kestool repacks the bookmark for $name" false
done
check "empty state: the repacked state entry is empty" \
  test "$("$tool" container list "$(saves_of emptyload)/bookmark01.dat" --password "$KESTRUNE_SAVEGAME_PASSWORD" |
    sed -n '2p' | cut -d' ' -f4)" = 0
# In the running game: the global is set to nil, the load is refused, the global stays nil.
play emptyload "0 move 300 300" "2 key n" "4 load 1" "6 key p" "8 quit"
log=$(log_of emptyload)
check "empty state in the game: exit 0 (got $rc)" test "$rc" -eq 0
check "empty state in the game: the reader's error" grep -q "The file holds no element" "$log"
check "empty state in the game: the load is refused and the game goes on" grep -q "cannot be read; the game goes on" "$log"
check "empty state in the game: not reported loaded" lacks 'Savegame loaded' "$log"
check "empty state in the game: the game is as before (got '$(reports emptyload)')" \
  test "$(reports emptyload)" = "gone=nil keep=kept rows=0 goneRows=0"
# At the start (-s 1): the load is refused and the game starts as it does without it.
options=(-s 1)
play emptystart "0 move 300 300" "4 key p" "6 quit"
options=()
log=$(log_of emptystart)
check "empty state at the start: exit 0 (got $rc)" test "$rc" -eq 0
check "empty state at the start: the reader's error" grep -q "The file holds no element" "$log"
check "empty state at the start: the load is refused" grep -q "cannot be read; the game goes on" "$log"
check "empty state at the start: not reported loaded" lacks 'Savegame loaded' "$log"
check "empty state at the start: the game runs from its start (got '$(reports emptystart)')" \
  test "$(reports emptystart)" = "gone=here keep=kept rows=0 goneRows=0"

# ---- a file-size limit below the savegame's size ----
export SLOT_GAME_BIG=1
run limitmade "0 move 300 300" "2 key n" "4 save 1" "6 quit"
old=$(saves_of limitmade)/bookmark01.dat
size=$(stat -c %s "$old" 2>/dev/null || echo 0)
check "file-size limit: the first bookmark holds the big global (got $size bytes)" test "$size" -gt 262144
cp "$old" "$work/old-bookmark.dat"
mkdir -p "$work/limited"
cp -r "$work/limitmade/data" "$work/limited/data"
rm -f "$(log_of limited)"
# 128 KiB: more than the log, less than the savegame.
limit=128
play limited "0 move 300 300" "2 save 1" "4 key p" "6 quit"
limit=
log=$(log_of limited)
check "file-size limit: the player ends by its script's quit with 0 (got $rc)" test "$rc" -eq 0
check "file-size limit: the failed write is logged" grep -q "SaveGame: Write to disk failed" "$log"
check "file-size limit: the old bookmark is unchanged" cmp -s "$work/old-bookmark.dat" "$(saves_of limited)/bookmark01.dat"
check "file-size limit: no partial file is left (got $(ls "$(saves_of limited)" | tr '\n' ' '))" \
  test "$(ls "$(saves_of limited)")" = bookmark01.dat
check "file-size limit: the game goes on after the failed save (got '$(reports limited)')" \
  test "$(reports limited)" = "gone=here keep=kept rows=0 goneRows=0"

# ---- a file-size limit below the log's size ----
mkdir -p "$work/loglimited"
cp -r "$work/limitmade/data" "$work/loglimited/data"
rm -f "$(log_of loglimited)"
limit=1
play loglimited "0 move 300 300" "2 save 1" "4 key p" "6 quit"
limit=
log=$(log_of loglimited)
err=$work/loglimited/err.txt
fallback="The log file '$log' cannot be written: File too large. The log goes to standard error."
check "log beyond the file-size limit: the player ends by its script's quit with 0 (got $rc)" test "$rc" -eq 0
check "log beyond the file-size limit: said once on standard error" test "$(grep -cxF -- "$fallback" "$err")" -eq 1
check "log beyond the file-size limit: the failed save is on standard error" \
  grep -q "Error: SaveGame: Write to disk failed" "$err"
check "log beyond the file-size limit: the game's report after it too" grep -q "Message: Slot game: gone=here" "$err"
check "log beyond the file-size limit: the old bookmark is unchanged" \
  cmp -s "$work/old-bookmark.dat" "$(saves_of loglimited)/bookmark01.dat"
check "log beyond the file-size limit: the log file holds what it took" test "$(stat -c %s "$log")" -le 1024
unset SLOT_GAME_BIG

# ---- a log file on a full disk (-lf /dev/full) ----
options=(-lf /dev/full)
play fulllog "0 move 300 300" "2 key p" "4 quit"
options=()
err=$work/fulllog/err.txt
fallback="The log file '/dev/full' cannot be written: No space left on device. The log goes to standard error."
check "log on a full disk: exit 0 by its script's quit (got $rc)" test "$rc" -eq 0
check "log on a full disk: said once on standard error" test "$(grep -cxF -- "$fallback" "$err")" -eq 1
check "log on a full disk: the log goes on there" grep -q "Message: Slot game: gone=here" "$err"

[ $fail -eq 0 ] && echo "player savegames: all checks passed"
exit $fail
