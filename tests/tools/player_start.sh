#!/usr/bin/env bash
# Whole-program checks of kestrune-player's start-up: each run gets its own HOME and XDG folders
# and a working folder; the checks read the exit status, the log, the files left behind and the
# frame the player presented (its test frame dump). Arguments: the player and the demo game.
set -u
player=$(realpath "$1")
demo=$(realpath "$2")
. "$(dirname "$0")/player_run.sh"
fail=0
export KES_MESSAGEBOX_TO_LOG=1 ALSOFT_DRIVERS=null
# Mesa's driver leaks what LeakSanitizer cannot name once it is unloaded.
export ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:abort_on_error=0

has() { grep -qF -- "$2" "$1"; }

# No game named and no File key: pre-load fails, the box goes to the log, exit status 255.
player_box
player_run "$player" -w >out.txt 2>err.txt; rc=$?
check "no game: exit 255 (got $rc)" test "$rc" -eq 255
check "no game: pre-load message" has err.txt "Loading game from file '' failed!"
check "no game: init message" has err.txt "Init failed, could not load game"
check "no game: box text in the log" has err.txt 'Message box "Init failed": Init failed, could not load game.'
check "no game: no volumes written" test ! -e "$XDG_DATA_HOME/KestruneStudio/config.ini"

# A game file that does not exist is said to be missing, with the full path tried (a relative name
# is taken from the program's folder), in the log, on standard error and in the message box; no
# reader reports it as a damaged container. The log is on standard error until messages.log is
# opened, or in the file named by -lf (then the sentence is on standard error as well).
box_line() {  # box_line FILE N: line N of the "Init failed" box in FILE, without the log record's own ending
  grep -A"$(($2 - 1))" -F 'Message box "Init failed": Init failed, could not load game.' "$1" | sed -n "$2p" |
    sed 's/ ([^ ]*:[0-9]*, [^,]*, thread [0-9]*)$//'
}
box_says() {  # box_says FILE TEXT: the "Init failed" box's second line is TEXT
  test "$(box_line "$1" 2)" = "$2"
}
player_box
bindir=$(dirname "$player")
player_run "$player" -w missing.kes >out.txt 2>err.txt; rc=$?
missing="The game file '$bindir/missing.kes' does not exist."
check "missing game by a relative name: exit 255 (got $rc)" test "$rc" -eq 255
check "missing game by a relative name: the log on standard error names the full path" has err.txt "Error: $missing"
check "missing game by a relative name: the box says it" box_says err.txt "$missing"
check "missing game by a relative name: no container message" bash -c "! grep -q 'composed file' err.txt"
# The game's log folder is known only once the game is read: a box before that sends no one to a
# messages.log that was never written; a start that fails later (below, a malformed test hook) does.
more="For more info view messages.log."
check "missing game by a relative name: the box sends no one to messages.log" lacks -F "$more" err.txt
player_box
player_run "$player" -w -lf "$PWD/start.log" "$PWD/missing.kes" >out.txt 2>err.txt; rc=$?
missing="The game file '$PWD/missing.kes' does not exist."
check "missing game: exit 255 (got $rc)" test "$rc" -eq 255
check "missing game: log file holds the message" has start.log "Loading game from file '$PWD/missing.kes' failed!"
check "missing game: the log file says it is missing" has start.log "Error: $missing"
check "missing game: standard error says it is missing" has err.txt "$missing"
check "missing game: the box says it" box_says start.log "$missing"
check "missing game: no container message" bash -c "! grep -q 'composed file' start.log err.txt"
check "missing game: the box sends no one to messages.log" lacks -F "$more" start.log err.txt
player_box
KES_TEST_FRAME_MS=0 player_run "$player" -w -nv "$demo" >out.txt 2>err.txt; rc=$?
gamelog="$XDG_DATA_HOME/Kestrune/Kestrune Demo/messages.log"
check "failure once the log is open: exit 255 (got $rc)" test "$rc" -eq 255
check "failure once the log is open: the log says why" has "$gamelog" "KES_TEST_FRAME_MS must be a number"
check "failure once the log is open: the box ends by pointing to messages.log (got '$(box_line "$gamelog" 3)')" \
  test "$(box_line "$gamelog" 3)" = "$more"
# messages.log is opened but takes nothing (its file system is full, in a mount namespace of the
# run's own as below): the log goes to standard error, and the box sends no one to the empty file.
player_box
folder="$XDG_DATA_HOME/Kestrune/Kestrune Demo"
mkdir -p "$folder"
if [ "$(id -u)" = 0 ]; then ns="unshare -m"; else ns="unshare -rm"; fi
# shellcheck disable=SC2016
player_run $ns bash -c 'mount -t tmpfs -o size=64k kestrune-full "$1" && { cat /dev/zero >"$1/filler" 2>/dev/null; :; } &&
  { KES_TEST_FRAME_MS=0 "$2" -w -nv "$3"; echo "rc=$?" >"$4"; stat -c "size=%s" "$1/messages.log" >>"$4"; }' \
  _ "$folder" "$player" "$demo" "$PWD/full.txt" >out.txt 2>err.txt
check "messages.log on a full disk: exit 255 ($(head -n 1 full.txt 2>/dev/null))" \
  test "$(head -n 1 full.txt 2>/dev/null)" = "rc=255"
check "messages.log on a full disk: it was opened and took nothing ($(sed -n 2p full.txt 2>/dev/null))" \
  test "$(sed -n 2p full.txt 2>/dev/null)" = "size=0"
check "messages.log on a full disk: standard error says the log went there" has err.txt \
  "The log file '$folder/messages.log' cannot be written: No space left on device. The log goes to standard error."
check "messages.log on a full disk: the log says why on standard error" has err.txt "KES_TEST_FRAME_MS must be a number"
check "messages.log on a full disk: the box is on standard error" \
  box_says err.txt "There is no game file or the game file is corrupted."
check "messages.log on a full disk: the box sends no one to messages.log" lacks -F "$more" err.txt

# A game path where something other than a file stands (a folder, with or without a game's
# extension or a trailing "/", a FIFO, a device, standard input) is said to be that, as a missing
# file is: in the log, on standard error and in the box. The run ends at once with 255; the FIFO is
# never opened.
player_box
mkdir folder.kes folder
mkfifo pipe.ked
for entry in "$PWD/folder.kes|is a folder" "$PWD/folder|is a folder" "$PWD/folder.kes/|is a folder" \
  "$PWD/pipe.ked|is not a regular file" "/dev/null|is not a regular file" "/proc/self/fd/0|is not a regular file"; do
  path=${entry%%|*}
  said="The game file '$path' ${entry#*|}."
  player_run "$player" -w "$path" </dev/null >out.txt 2>err.txt; rc=$?
  check "$path as the game: exit 255 (got $rc)" test "$rc" -eq 255
  check "$path as the game: the log on standard error says what it is" has err.txt "Error: $said"
  check "$path as the game: the box says it" box_says err.txt "$said"
done
# With the log in a file (-lf), standard error says it as well.
player_run "$player" -w -lf "$PWD/start.log" "$PWD/folder.kes" </dev/null >out.txt 2>err.txt; rc=$?
said="The game file '$PWD/folder.kes' is a folder."
check "folder as the game with -lf: exit 255 (got $rc)" test "$rc" -eq 255
check "folder as the game with -lf: the log file says it" has start.log "Error: $said"
check "folder as the game with -lf: standard error says it" has err.txt "$said"
check "folder as the game with -lf: the box says it" box_says start.log "$said"

# A game file this user may not read (another user's, readable by its owner alone) is said to be
# that, with the system's reason, for a container as for a project file. The superuser reads every
# file: its runs here go without the right to pass over file modes.
player_box
if [ "$(id -u)" = 0 ]; then
  unprivileged="setpriv --inh-caps=-dac_override,-dac_read_search --bounding-set=-dac_override,-dac_read_search"
else
  unprivileged=""
fi
for name in theirs.kes theirs.ked; do
  cp "$demo" "$name"
  if [ "$(id -u)" = 0 ]; then chown 65534:65534 "$name"; chmod 600 "$name"; else chmod 000 "$name"; fi
  said="The game file '$PWD/$name' cannot be read: Permission denied."
  player_run $unprivileged "$player" -w "$PWD/$name" </dev/null >out.txt 2>err.txt; rc=$?
  check "$name, not readable: exit 255 (got $rc)" test "$rc" -eq 255
  check "$name, not readable: the log on standard error says why" has err.txt "Error: $said"
  check "$name, not readable: the box says it" box_says err.txt "$said"
  check "$name, not readable: no reader calls it missing or damaged" \
    bash -c "! grep -qi 'composed file\|no game file\|corrupt' err.txt"
done
# A game file the system cannot reach is not missing either: one in a folder this user may not
# enter (another user's, open to its owner alone; also when the path names the folder in another
# letter case), one behind a loop of symbolic links, one whose name is longer than the system
# allows, one below a regular file or a regular file named with a trailing "/" (no folder). Each is
# said with the system's reason. That folder itself, named with a trailing "/", is said to be a
# folder.
mkdir locked
cp "$demo" locked/game.kes
cp "$demo" locked/game.ked
cp "$demo" plain.kes
if [ "$(id -u)" = 0 ]; then chown -R 65534:65534 locked; chmod 700 locked; else chmod 000 locked; fi
ln -s loop loop
long=$(printf 'x%.0s' $(seq 300)).kes
for entry in "$PWD/locked/game.kes|cannot be read: Permission denied" \
  "$PWD/Locked/game.ked|cannot be read: Permission denied" \
  "$PWD/loop/game.kes|cannot be read: Too many levels of symbolic links" \
  "$PWD/$long|cannot be read: File name too long" "$PWD/plain.kes/game.ked|cannot be read: Not a directory" \
  "$PWD/plain.kes/|cannot be read: Not a directory" "$PWD/locked/|is a folder"; do
  path=${entry%%|*}
  said="The game file '$path' ${entry#*|}."
  what=${path#"$PWD/"}; what=${what:0:20}
  player_run $unprivileged "$player" -w "$path" </dev/null >out.txt 2>err.txt; rc=$?
  check "$what as the game: exit 255 (got $rc)" test "$rc" -eq 255
  check "$what as the game: the log on standard error says why" has err.txt "Error: $said"
  check "$what as the game: the box says it" box_says err.txt "$said"
  check "$what as the game: not called missing" bash -c "! grep -q 'does not exist' err.txt"
done
# With the log in a file (-lf), standard error says it as well.
said="The game file '$PWD/locked/game.kes' cannot be read: Permission denied."
player_run $unprivileged "$player" -w -lf "$PWD/start.log" "$PWD/locked/game.kes" </dev/null >out.txt 2>err.txt; rc=$?
check "locked folder with -lf: exit 255 (got $rc)" test "$rc" -eq 255
check "locked folder with -lf: the log file says it" has start.log "Error: $said"
check "locked folder with -lf: standard error says it" has err.txt "$said"
check "locked folder with -lf: the box says it" box_says start.log "$said"
# (The test's clean-up removes the sandboxes: the superuser's may, another user's needs the folder open.)
[ "$(id -u)" = 0 ] || chmod 700 locked

# A game path in another letter case than its file's (a game named on Windows, its name or its
# extension) plays that file, as every plain file of a game is found: the game loads, and no
# reader calls it missing or damaged.
for entry in "demo.kes|DEMO.KES|Kestrune Demo" "ok.ked|OK.ked|Case Test" "ok.ked|ok.KED|Case Test"; do
  file=${entry%%|*}; rest=${entry#*|}; given=${rest%%|*}; title=${rest#*|}
  player_box
  if [ "$file" = demo.kes ]; then cp "$demo" "$file"; else script_game "$file" "$title" "print('Case test: started')"; fi
  printf '%s\n' "3 quit" >quit.txt
  KES_TEST_FRAME_MS=20 KES_TEST_SCRIPT=$PWD/quit.txt player_run "$player" -w -nv "$PWD/$given" >out.txt 2>err.txt; rc=$?
  gamelog="$XDG_DATA_HOME/Kestrune/$title/messages.log"
  check "$given for $file: exit 0 after its script's quit (got $rc)" test "$rc" -eq 0
  check "$given for $file: the game loaded" has "$gamelog" "Time needed for loading game: "
  check "$given for $file: not called missing or damaged" \
    lacks -i 'does not exist\|no game file\|corrupt' err.txt "$gamelog"
done

# Invalid option values are reported and start-up goes on to the game.
player_box
player_run "$player" -w -ll debug -utw maybe -uld perhaps -r 800X600 >out.txt 2>err.txt; rc=$?
check "invalid values: exit 255 (got $rc)" test "$rc" -eq 255
for o in loglevel usetexforwidescreen uselocaldir resolution; do
  check "invalid values: $o warning" has err.txt "Invalid value for command line parameter '$o'."
done

# A parse error ends with -1 before anything else.
player_box
player_run "$player" -x >out.txt 2>err.txt; rc=$?
check "parse error: exit 255 (got $rc)" test "$rc" -eq 255
check "parse error: nothing logged" test ! -s start.log

# A second instance of the same user: another process holds the instance lock.
player_box
# (It runs until it is killed: the player's check of it must not race its end.)
sleep infinity & holder=$!
# The lock file as the running player leaves it: the user's own, readable by the user alone.
( umask 077; printf '%d\n' "$holder" >"$HOME/Kestrune Player-$(id -un)" )
player_run "$player" -w >out.txt 2>err.txt; rc=$?
kill "$holder" 2>/dev/null; wait "$holder" 2>/dev/null
check "second instance: exit 255 (got $rc)" test "$rc" -eq 255
check "second instance: message" has err.txt "Application is already running!"
check "second instance: box text" has err.txt "The application is already running."
check "second instance: no pre-load" bash -c "! grep -q 'Loading game' err.txt"

# A home folder that does not exist gives no single-instance lock: that is reported with the folder
# and the system's reason, never as a second instance; also on standard error when the log is a
# file (-lf).
player_box
export HOME=$BOX/gone
player_run "$player" -w >out.txt 2>err.txt; rc=$?
lockfail="The player cannot make its single-instance lock in the folder '$BOX/gone': No such file or directory."
check "missing home: exit 255 (got $rc)" test "$rc" -eq 255
check "missing home: the folder and the reason logged" has err.txt "Error: $lockfail"
check "missing home: box text" has err.txt "Message box \"\": $lockfail"
check "missing home: not taken for a second instance" bash -c "! grep -qi 'already running' err.txt"
check "missing home: no pre-load" bash -c "! grep -q 'Loading game' err.txt"
player_run "$player" -w -lf "$PWD/start.log" >out.txt 2>err.txt; rc=$?
check "missing home with -lf: exit 255 (got $rc)" test "$rc" -eq 255
check "missing home with -lf: the log file holds the reason" has start.log "$lockfail"
check "missing home with -lf: standard error too" has err.txt "$lockfail"
check "missing home with -lf: not taken for a second instance" bash -c "! grep -qi 'already running' err.txt start.log"
# A lock file that others may write is not the running player's: no lock, and no second instance.
player_box
printf '%d\n' "$$" >"$HOME/Kestrune Player-$(id -un)"
chmod 666 "$HOME/Kestrune Player-$(id -un)"
player_run "$player" -w >out.txt 2>err.txt; rc=$?
check "foreign lock file: exit 255 (got $rc)" test "$rc" -eq 255
check "foreign lock file: the folder and the lock's reason logged" \
  has err.txt "Error: The player cannot make its single-instance lock in the folder '$HOME': Lock file"
check "foreign lock file: not taken for a second instance" bash -c "! grep -qi 'already running' err.txt"

# A crash before the game's folders are known leaves ruvarero.dmp in the working folder.
if [ "${KES_CRASH_INJECTION:-1}" = 1 ]; then
  for kind in abort segv; do
    player_box
    KES_TEST_CRASH=$kind KES_TEST_CRASH_AT=early ASAN_OPTIONS=detect_leaks=0:handle_segv=0:handle_abort=0 \
      player_run "$player" -w >out.txt 2>err.txt; rc=$?
    check "crash $kind: died of a signal (got $rc)" test "$rc" -gt 128
    check "crash $kind: dump file" test -s ruvarero.dmp
    check "crash $kind: saved message" has err.txt "Abnormal program termination. Saved dump file to 'ruvarero.dmp'"
    check "crash $kind: executable line" has err.txt "Executable: Kestrune 4.2.5 (Build date: Dec  6 2015, Build 1185)"
  done
fi

# messages.log cannot be opened (a folder of that name stands in the log folder): one line on
# standard error says which file, why, and that the log goes there; the log follows it there.
player_box
folder="$XDG_DATA_HOME/Kestrune/Kestrune Demo"
mkdir -p "$folder/messages.log"
printf '%s\n' "3 quit" >quit.txt
KES_TEST_FRAME_MS=20 KES_TEST_SCRIPT=$PWD/quit.txt player_run "$player" -w -nv "$demo" >out.txt 2>err.txt; rc=$?
fallback="The log file '$folder/messages.log' cannot be opened: Is a directory. The log goes to standard error."
check "messages.log a folder: exit 0 after its script's quit (got $rc)" test "$rc" -eq 0
check "messages.log a folder: said once on standard error" test "$(grep -cxF -- "$fallback" err.txt)" -eq 1
check "messages.log a folder: the log goes to standard error" has err.txt "Engine Version: 4.2.5"
check "messages.log a folder: it is still a folder" test -d "$folder/messages.log"

# The user's config.ini is a symbolic link into another folder: the volumes written back at the exit
# go into the file it names, and the link stays.
player_box
folder="$XDG_DATA_HOME/Kestrune/Kestrune Demo"
mkdir -p "$folder" shared
printf 'Language = de\r\nMusicVolume = 40\r\n' >shared/settings.ini
ln -s "$PWD/shared/settings.ini" "$folder/config.ini"
printf '%s\n' "3 quit" >quit.txt
KES_TEST_FRAME_MS=20 KES_TEST_SCRIPT=$PWD/quit.txt player_run "$player" -w -nv "$demo" >out.txt 2>err.txt; rc=$?
check "linked config.ini: exit 0 after its script's quit (got $rc)" test "$rc" -eq 0
check "linked config.ini: still the link" test "$(readlink "$folder/config.ini")" = "$PWD/shared/settings.ini"
check "linked config.ini: the linked file got the volumes" test "$(cat shared/settings.ini)" = \
  "$(printf 'Language = de\r\nMusicVolume = 40\r\nSoundVolume = 100\r\nSpeechVolume = 100\r\nMovieVolume = 100\r\nGlobalVolume = 100\r')"
check "linked config.ini: nothing left beside either" test "$(find "$folder" shared -name '*tmp*' | wc -l)" -eq 0

# A config.ini of millions of short lines is not read: a warning names it, the settings in it do
# not apply (its LogLevel = Error would hide the start-up's timings), the game starts, and the
# write-back at the exit leaves the file as it is.
player_box
folder="$XDG_DATA_HOME/Kestrune/Kestrune Demo"
mkdir -p "$folder"
{ printf 'LogLevel = Error\r\nMusicVolume = 7\r\n'; yes 'x=1' | head -n 3000000; } >"$folder/config.ini"
sum=$(md5sum <"$folder/config.ini")
printf '%s\n' "3 quit" >quit.txt
KES_TEST_FRAME_MS=20 KES_TEST_SCRIPT=$PWD/quit.txt player_run "$player" -w -nv "$demo" >out.txt 2>err.txt; rc=$?
check "huge config.ini: exit 0 after its script's quit (got $rc)" test "$rc" -eq 0
check "huge config.ini: a warning names it" \
  has "$folder/messages.log" "Warning: $folder/config.ini is larger than 1 MiB: it is not read, the settings keep their values"
check "huge config.ini: its settings do not apply" has "$folder/messages.log" "Time needed for loading game: "
check "huge config.ini: left as it was" test "$(md5sum <"$folder/config.ini")" = "$sum"

# The demo game: it starts, presents frames, and on a quit (SIGTERM becomes SDL's quit event) it
# shuts down with exit status 0 and writes the five volumes into the user's config.ini.
player_box
folder="$XDG_DATA_HOME/Kestrune/Kestrune Demo"
mkdir -p "$folder"
printf 'MusicVolume = 40\r\nLanguage = de\r\n' >"$folder/config.ini"
KES_TEST_FRAME_DUMP=$PWD/frame.ppm KES_TEST_FRAME_DUMP_AT=2 player_start "$player" -w "$demo" >out.txt 2>err.txt
pid=$PLAYER_PID
check "demo: a frame was presented" wait_for frame.ppm "$pid"
check "demo: frame is the window's size" bash -c "head -c 15 frame.ppm | tr '\n' ' ' | grep -q '^P6 1280 720 255'"
# A second instance of the same user is refused while the first runs.
player_run "$player" -w "$demo" >out2.txt 2>err2.txt; rc=$?
check "second instance of the demo: exit 255 (got $rc)" test "$rc" -eq 255
check "second instance of the demo: message" has err2.txt "Application is already running!"
kill -TERM "$pid"; player_wait "$pid"; rc=$?
check "demo: exit 0 after quit (got $rc)" test "$rc" -eq 0
check "demo: log begins with the banner" bash -c 'head -n 1 "$1" | grep -q "Engine Version: 4.2.5 (Build 1185 from Build date: Dec  6 2015)"' _ "$folder/messages.log"
check "demo: pre-load time logged second" bash -c 'sed -n 2p "$1" | grep -q "Time needed for preloading game: "' _ "$folder/messages.log"
check "demo: game loaded" has "$folder/messages.log" "Time needed for loading game: "
check "demo: its fonts load from the container" lacks 'Failed to create Freetype font' "$folder/messages.log" err.txt
check "demo: volumes written back" test "$(cat "$folder/config.ini")" = "$(printf 'Language = de\r\nMusicVolume = 40\r\nSoundVolume = 100\r\nSpeechVolume = 100\r\nMovieVolume = 100\r\nGlobalVolume = 100\r')"
check "demo: no temporary file left" test ! -e "$folder/config.tmp"

# The demo's start to its first frames without its intro movie plays only Ogg Vorbis music: the
# dynamic loader's record of the run shows that FFmpeg's libraries and libcurl were never opened,
# while the libraries the start uses were.
player_box
printf '%s\n' "3 quit" >quit.txt
LD_DEBUG=files LD_DEBUG_OUTPUT=$PWD/loader KES_TEST_FRAME_MS=20 KES_TEST_SCRIPT=$PWD/quit.txt \
  player_run "$player" -w -nv "$demo" >out.txt 2>err.txt; rc=$?
check "demo without movies: exit 0 after its script's quit (got $rc)" test "$rc" -eq 0
check "demo without movies: the loader's record names vorbisfile" bash -c "cat loader.* | grep -q 'file=libvorbisfile'"
check "demo without movies: FFmpeg and libcurl were not opened" \
  bash -c "! cat loader.* | grep -E 'file=lib(avformat|avcodec|swresample|swscale|avutil|curl)'"

# A crash once the game's folders are known leaves ruvarero.dmp in the log folder.
if [ "${KES_CRASH_INJECTION:-1}" = 1 ]; then
  player_box
  folder="$XDG_DATA_HOME/Kestrune/Kestrune Demo"
  KES_TEST_CRASH=abort KES_TEST_CRASH_AT=init player_run "$player" -w "$demo" >out.txt 2>err.txt; rc=$?
  check "crash in init: died of a signal (got $rc)" test "$rc" -gt 128
  check "crash in init: dump in the log folder" test -s "$folder/ruvarero.dmp"
  check "crash in init: saved message" has err.txt "Abnormal program termination. Saved dump file to '$folder/ruvarero.dmp'"
fi

# Private temporary folders that killed players left: players of a small game share one temporary
# folder (each with its own HOME); a save makes each one's private folder there (once the save is
# done, as it clears its temporary files). A player killed while it runs leaves its folder; the
# next start removes it, but never the folder of a player that runs, nor anything a user may have
# named like such a folder: a folder of notes ("kestrune-backup"), the folder the game itself lies
# in ("kestrune-player", a name people give a copy of this program), an empty one, a link named
# like one (nor the folder it names) or a folder named otherwise. A folder mounted inside a killed
# player's folder keeps its files, and the folder, which cannot be removed whole then, is named in
# the log; it goes at a later start. Players started together keep their folders. A player that
# ends removes its own folder. The temporary folder has the set-group-ID bit, as some systems give
# shared folders: the players' folders inherit it (mode 2700).
player_box
shared=$BOX
export TMPDIR=$shared/tmp
mkdir -p "$TMPDIR/kestrune-Old123" "$TMPDIR/kestrune-keep" "$TMPDIR/kestrune-backup" "$TMPDIR/kestrune-player" \
  "$shared/target"
chmod g+s "$TMPDIR"
echo notes >"$TMPDIR/kestrune-backup/notes.txt"
: >"$shared/target/keep.txt"
ln -s "$shared/target" "$TMPDIR/kestrune-link01"
tempgame=$TMPDIR/kestrune-player/temp.ked
script_game "$tempgame" "Temp Test" "print('Temp game: started')"
printf '%s\n' "2 save 1" >"$shared/save.txt"  # and the player runs on
printf '%s\n' "2 save 1" "4 quit" >"$shared/save-quit.txt"
printf '%s\n' "3 quit" >"$shared/quit.txt"
own_folders() {
  find "$TMPDIR" -mindepth 1 -maxdepth 1 -type d -name 'kestrune-??????' \
    ! -name kestrune-Old123 ! -name kestrune-backup ! -name kestrune-player | sort
}
log() { echo "$XDG_DATA_HOME/Kestrune/Temp Test/messages.log"; }
new_folders() {  # new_folders PID COUNT [KNOWN]: waits while PID runs for COUNT private folders other than KNOWN and prints them
  local found
  while running "$1"; do
    found=$(own_folders | grep -vxF -- "${3:-/}")
    if [ "$(printf '%s' "$found" | grep -c .)" -ge "$2" ]; then echo "$found"; return 0; fi
    sleep 0.1
  done
  return 1
}
users_folders_kept() {  # users_folders_kept WHEN
  check "temporary folders, $1: the user's notes stay" test "$(cat "$TMPDIR/kestrune-backup/notes.txt" 2>/dev/null)" = notes
  check "temporary folders, $1: the game's folder stays with the game" test -s "$tempgame"
  check "temporary folders, $1: the user's empty folder stays" test -d "$TMPDIR/kestrune-Old123"
}
KES_TEST_FRAME_MS=20 KES_TEST_SCRIPT=$shared/save.txt player_start "$player" -w -nv "$tempgame" >out.txt 2>err.txt
pid=$PLAYER_PID
stale=$(new_folders "$pid" 1)
check "temporary folders: the first player made its folder" test -n "$stale"
check "temporary folders: the first player loaded the game" has "$(log)" "Temp game: started"
kill -KILL -- "-$pid"; player_wait "$pid"  # the run's process group: timeout and the player
# The player itself may still be ending (a sanitized process takes its time to let go of its
# memory), and its folder's lock goes only with it.
while pgrep -g "$pid" >/dev/null; do sleep 0.1; done
check "temporary folders: the killed player left its folder (got '$(own_folders)')" test "$(own_folders)" = "$stale"
check "temporary folders: the killed player's folder has the mode it inherits (got $(stat -c %a "$stale"))" \
  test "$(stat -c %a "$stale")" = 2700
users_folders_kept "after the first start"
# A start with a file system mounted in the killed player's folder (in a mount namespace of its own,
# the superuser's or, for another user, one where that user counts as the superuser): the mount's
# files stay, the rest of the folder goes, and the log names the folder.
if [ "$(id -u)" = 0 ]; then ns="unshare -m"; else ns="unshare -rm"; fi
mkdir "$stale/mnt"
player_box
# shellcheck disable=SC2016
player_run $ns bash -c 'mount -t tmpfs kestrune-test "$1/mnt" && echo mounted >"$1/mnt/file" && : >"$1/movie.ogv" &&
  KES_TEST_FRAME_MS=20 KES_TEST_SCRIPT=$2 "$3" -w -nv "$4"; echo "rc=$?" >"$5"; cat "$1/mnt/file" >>"$5"' \
  _ "$stale" "$shared/save-quit.txt" "$player" "$tempgame" "$shared/mounted.txt" >out.txt 2>err.txt
check "temporary folders, mount: the player ran and ended with 0 ($(head -n 1 "$shared/mounted.txt" 2>/dev/null))" \
  test "$(head -n 1 "$shared/mounted.txt" 2>/dev/null)" = "rc=0"
check "temporary folders, mount: the mounted file system keeps its file" \
  test "$(sed -n 2p "$shared/mounted.txt" 2>/dev/null)" = mounted
check "temporary folders, mount: the rest of the folder went" test ! -e "$stale/movie.ogv"
check "temporary folders, mount: the folder is named in the log" \
  has "$(log)" "Warning: The temporary folder '$stale' of a run that has ended could not be removed whole"
check "temporary folders, mount: it is not said to be removed" lacks -F 'Removed the temporary folder' "$(log)"
# The temporary folder becomes one this user may not write (the superuser's runs go without the
# right to pass over file modes): the killed player's folder cannot go. Every start says so, and
# the folder keeps its marker, so that it goes once it can.
if [ "$(id -u)" = 0 ]; then nowrite="setpriv --inh-caps=-dac_override --bounding-set=-dac_override"; else nowrite=""; fi
tempmode=$(stat -c %a "$TMPDIR")
chmod a-w "$TMPDIR"
for start in first second; do
  player_box
  KES_TEST_FRAME_MS=20 KES_TEST_SCRIPT=$shared/quit.txt player_run $nowrite "$player" -w -nv "$tempgame" \
    >out.txt 2>err.txt
  rc=$?
  check "temporary folders, not writable, $start start: exit 0 after its script's quit (got $rc)" test "$rc" -eq 0
  check "temporary folders, not writable, $start start: the folder is named in the log" \
    has "$(log)" "Warning: The temporary folder '$stale' of a run that has ended could not be removed whole"
done
check "temporary folders, not writable: the folder keeps its marker" test -s "$stale/.kestrune-temp"
chmod "$tempmode" "$TMPDIR"
# A temporary file system that is full as a player makes its folder (in a mount namespace, as
# above): the player keeps no folder there without its whole marker; it makes its folder in /tmp
# instead, and a warning says why. Killed, it leaves nothing in the full one, and the next start,
# whose TMPDIR names the full one still, takes the folder it left in /tmp. /tmp is the namespace's
# own there (own_tmp), so that no other run's start takes that folder first.
# own_tmp: in a mount namespace, /tmp becomes a file system of its own in which all that stood in
# /tmp (but players' folders) is seen as it was; what is made in /tmp then, no one outside sees.
# mount must not resolve the held folder's names by text, which now lead into the new /tmp.
# shellcheck disable=SC2016
own_tmp='exec 9</tmp && mount -t tmpfs -o mode=1777 kestrune-tmp /tmp || exit 1
  for e in /proc/self/fd/9/* /proc/self/fd/9/.[!.]* /proc/self/fd/9/..?*; do
    name=${e##*/}
    case $name in kestrune-*) continue ;; esac
    if [ -L "$e" ]; then ln -s "$(readlink "$e")" "/tmp/$name"
    elif [ -d "$e" ]; then mkdir "/tmp/$name" && mount --no-canonicalize --bind "$e" "/tmp/$name"
    elif [ -e "$e" ]; then : >"/tmp/$name" && mount --no-canonicalize --bind "$e" "/tmp/$name"
    fi || exit 1
  done
  exec 9<&-'
player_box
mkdir "$shared/full"
# shellcheck disable=SC2016
player_run $ns bash -c "$own_tmp"'
  mount -t tmpfs -o size=256k kestrune-full "$1" && { cat /dev/zero >"$1/filler" 2>/dev/null; :; } &&
  { TMPDIR=$1 KES_TEST_FRAME_MS=20 KES_TEST_SCRIPT=$2 "$3" -w -nv "$4" & pid=$!
    while ! grep -qF "saved slot 1" "$5" 2>/dev/null && kill -0 "$pid"; do sleep 0.1; done
    kill -KILL "$pid"; wait "$pid"; ls -A "$1" >"$6"; cp "$5" "$7"; ls -A /tmp >"$9"
    TMPDIR=$1 KES_TEST_FRAME_MS=20 KES_TEST_SCRIPT=$8 "$3" -w -nv "$4"; ls -A /tmp >"${10}"; }' \
  _ "$shared/full" "$shared/save.txt" "$player" "$tempgame" "$(log)" "$shared/full.txt" "$shared/full-killed.log" \
  "$shared/quit.txt" "$shared/tmp-killed.txt" "$shared/tmp-next.txt" >out.txt 2>err.txt
check "temporary folders, full: the player saved" has "$shared/full-killed.log" "Test hook: saved slot 1"
said=$(grep -F "Warning: The temporary folder '$shared/full' that TMPDIR names cannot be used (No space left on device): the private temporary folder is made in '/tmp' instead, as '/tmp/kestrune-" \
  "$shared/full-killed.log")
fellback=$(sed -n "s/.* as '\(\/tmp\/kestrune-[A-Za-z0-9]\{6\}\)'.*/\1/p" <<<"$said")
check "temporary folders, full: the folder is made in /tmp instead, as a warning says (got '$said')" test -n "$fellback"
check "temporary folders, full: the killed player left nothing (got '$(cat "$shared/full.txt" 2>/dev/null)')" \
  test "$(cat "$shared/full.txt" 2>/dev/null)" = filler
check "temporary folders, full: the killed player left its folder in /tmp (got '$(grep kestrune- "$shared/tmp-killed.txt")')" \
  test -n "$fellback" -a "$(grep kestrune- "$shared/tmp-killed.txt")" = "${fellback#/tmp/}"
check "temporary folders, full: the next start removed it" \
  has "$(log)" "Removed the temporary folder '$fellback' of a run that has ended"
check "temporary folders, full: no player's folder stays in /tmp (got '$(grep kestrune- "$shared/tmp-next.txt")')" \
  lacks kestrune- "$shared/tmp-next.txt"
# Two players start together and run on: the killed player's folder goes now.
player_box
KES_TEST_FRAME_MS=20 KES_TEST_SCRIPT=$shared/save.txt player_start "$player" -w -nv "$tempgame" >out.txt 2>err.txt
running=$PLAYER_PID
runlog=$(log)
player_box
KES_TEST_FRAME_MS=20 KES_TEST_SCRIPT=$shared/save.txt player_start "$player" -w -nv "$tempgame" >out.txt 2>err.txt
running2=$PLAYER_PID
runlog2=$(log)
live=$(new_folders "$running" 2 "$stale")
check "temporary folders: the players started together made their folders (got '$live')" \
  test "$(printf '%s' "$live" | grep -c .)" -eq 2
new_folders "$running2" 2 "$stale" >/dev/null
check "temporary folders: a later start removed the killed player's folder" test ! -e "$stale"
check "temporary folders: the removal is logged" \
  grep -qF "Removed the temporary folder '$stale' of a run that has ended" "$runlog" "$(log)"
# A third player starts, saves and ends while the two run: the running players' folders stay.
player_box
KES_TEST_FRAME_MS=20 KES_TEST_SCRIPT=$shared/save-quit.txt player_run "$player" -w -nv "$tempgame" >out.txt 2>err.txt
rc=$?
check "temporary folders: the third player ends by its script's quit with 0 (got $rc)" test "$rc" -eq 0
check "temporary folders: the running players' folders are the only ones left (got '$(own_folders)')" \
  test "$(own_folders)" = "$live"
check "temporary folders: the link stays" test -L "$TMPDIR/kestrune-link01"
check "temporary folders: the folder it names keeps its file" test -f "$shared/target/keep.txt"
check "temporary folders: a folder named otherwise stays" test -d "$TMPDIR/kestrune-keep"
users_folders_kept "after every start"
# Once both have saved, the running players' folders are moved away, and folders of a user's
# stand under their names: one made anew with a file and a folder of files, and the user's notes
# ("kestrune-backup", renamed). One player's folder goes into another folder; the other's is moved
# beside its name, and the notes put in its place, by another user (the superuser's runs: in a
# temporary folder anyone may write, without the sticky bit). At their exit the players empty and
# remove their own folders where they stand now, and leave the user's folders, under the players'
# names, as they are; so does the next start.
wait_for_line "$runlog" "Test hook: saved slot 1" "$running"
wait_for_line "$runlog2" "Test hook: saved slot 1" "$running2"
first=$(printf '%s\n' "$live" | sed -n 1p)
second=$(printf '%s\n' "$live" | sed -n 2p)
mkdir "$shared/moved"
mv "$first" "$shared/moved/"
: >"$shared/moved/$(basename "$first")/movie.ogv"
mkdir -m 700 "$first" "$first/sub"
echo mine >"$first/mine.txt"
echo deep >"$first/sub/deep.txt"
tempmode=$(stat -c %a "$TMPDIR")
chmod 2777 "$TMPDIR"
if [ "$(id -u)" = 0 ]; then
  other="setpriv --reuid 65534 --regid 65534 --clear-groups"
  chmod o+x "$(dirname "$shared")" "$shared"  # the other user reaches the temporary folder
else
  other=""
fi
$other mv "$second" "$TMPDIR/moved-away"
$other mv "$TMPDIR/kestrune-backup" "$second"
chmod "$tempmode" "$TMPDIR"
[ -z "$other" ] || chmod o-x "$(dirname "$shared")" "$shared"
kill -TERM "$running" "$running2"; player_wait "$running"; rc=$?; player_wait "$running2"; rc2=$?
check "temporary folders: the running players end with 0 (got $rc and $rc2)" test "$rc" -eq 0 -a "$rc2" -eq 0
users_folders_replaced() {  # users_folders_replaced WHEN
  check "temporary folders, $1: the user's file under a player's name stays" test "$(cat "$first/mine.txt" 2>/dev/null)" = mine
  check "temporary folders, $1: the user's file deeper down stays" test "$(cat "$first/sub/deep.txt" 2>/dev/null)" = deep
  check "temporary folders, $1: the user's notes under a player's name stay" \
    test "$(cat "$second/notes.txt" 2>/dev/null)" = notes
  check "temporary folders, $1: the user's folders keep the players' names (got '$(own_folders)')" \
    test "$(own_folders)" = "$live"
  check "temporary folders, $1: nothing was renamed (got '$(ls -A "$TMPDIR")')" \
    test -z "$(find "$TMPDIR" -mindepth 1 -maxdepth 1 -name 'kestrune-[0-9]*-*')"
}
users_folders_replaced "after the players' exit"
check "temporary folders: the player's folder moved into another folder went (got '$(ls -A "$shared/moved")')" \
  test -z "$(ls -A "$shared/moved")"
check "temporary folders: the player's folder moved beside its name went" test ! -e "$TMPDIR/moved-away"
player_box
KES_TEST_FRAME_MS=20 KES_TEST_SCRIPT=$shared/quit.txt player_run "$player" -w -nv "$tempgame" >out.txt 2>err.txt
rc=$?
check "temporary folders, after the players' exit: the next start ends with 0 (got $rc)" test "$rc" -eq 0
users_folders_replaced "after the next start"
check "temporary folders: the next start removed no folder" lacks -F 'Removed the temporary folder' "$(log)"
# Players killed as they make their folder (once it is made, before it is marked: at its lock) and
# as they remove it at their exit (at the folder's own removal, its last step: the first unlinkat
# in the temporary folder), each by strace at that system call: the next start removes what they
# leave. In between, a player is killed while it runs, and a user removes its folder and makes
# folders named like a player's until one is given that folder's inode, with the marker copied
# out of it and a file of theirs: the marker fits the removed folder alone, and the user's folder
# stays. The temporary folder holds nothing else that a start would lock.
export TMPDIR=$shared/killed
mkdir "$TMPDIR"
killed_run() {  # killed_run SYSCALL WHEN [FOLDER]: a run that saves and quits, killed as it makes SYSCALL (in FOLDER)
  player_box
  KES_TEST_FRAME_MS=20 KES_TEST_SCRIPT=$shared/save-quit.txt player_run strace -f -o /dev/null ${3:+-P "$3"} \
    -e trace="$1" -e inject="$1":signal=SIGKILL "$player" -w -nv "$tempgame" >out.txt 2>err.txt
  rc=$?
  check "temporary folders, killed $2: killed (got $rc)" test "$rc" -eq 137
}
killed_run flock "making its folder"
madeleft=$(ls -A "$TMPDIR")
check "temporary folders, killed making its folder: it left its folder" test -n "$madeleft"
player_box
KES_TEST_FRAME_MS=20 KES_TEST_SCRIPT=$shared/save.txt player_start "$player" -w -nv "$tempgame" >out.txt 2>err.txt
pid=$PLAYER_PID
killedfolder=$(new_folders "$pid" 1 "$TMPDIR/$madeleft")
check "temporary folders, after a player killed making its folder: the next start removed what it left" \
  has "$(log)" "Removed the temporary folder '$TMPDIR/$madeleft' of a run that has ended"
kill -KILL -- "-$pid"; player_wait "$pid"
while pgrep -g "$pid" >/dev/null; do sleep 0.1; done
cp "$killedfolder/.kestrune-temp" "$shared/copied-marker"
freed=$(stat -c %i "$killedfolder")
rm -r "$killedfolder"; mkdir -m 700 "$TMPDIR"/kestrune-M1{0000..0999}
mine=$(find "$TMPDIR" -mindepth 1 -maxdepth 1 -inum "$freed")
find "$TMPDIR" -mindepth 1 -maxdepth 1 -name 'kestrune-M1????' ! -inum "$freed" -exec rmdir {} +
if [ -n "$mine" ]; then
  cp "$shared/copied-marker" "$mine/.kestrune-temp"
  echo mine >"$mine/notes.txt"
else
  echo "temporary folders: no new folder was given the removed folder's inode here; the copied marker is not tried"
fi
killed_run unlinkat "removing its folder" "$(realpath "$TMPDIR")"
removedleft=$(ls -A "$TMPDIR" | grep -vxF -e "$madeleft" -e "$(basename "${mine:-/}")")
check "temporary folders, killed removing its folder: it left its folder (got '$removedleft')" \
  test -n "$removedleft" -a "$(printf '%s\n' "$removedleft" | wc -l)" -eq 1
player_box
KES_TEST_FRAME_MS=20 KES_TEST_SCRIPT=$shared/quit.txt player_run "$player" -w -nv "$tempgame" >out.txt 2>err.txt
rc=$?
check "temporary folders, after the killed players: exit 0 after its script's quit (got $rc)" test "$rc" -eq 0
check "temporary folders, after the killed players: the folder left is removed" test ! -e "$TMPDIR/$removedleft"
if [ -n "$mine" ]; then
  check "temporary folders: the user's folder on the killed player's removed folder's inode stays" \
    test "$(cat "$mine/notes.txt" 2>/dev/null)" = mine
fi
check "temporary folders, after the killed players: nothing else is left (got '$(ls -A "$TMPDIR")')" \
  test "$(ls -A "$TMPDIR")" = "$(basename "${mine:-}")"
unset TMPDIR

[ $fail -eq 0 ] && echo "player start: all checks passed"
exit $fail
