#!/usr/bin/env bash
# Whole-program checks of the player and kestool on hostile and broken input, each with small files
# made here:
# - a start script recursing through string.gsub: the script catches "stack overflow", the guarded
#   run logs it and frames are drawn; kestool lua ends with the error instead of a crash;
# - a game asking for 100,000 picture preloader threads starts with one per core and says so;
# - a container whose project entry inflates to a gigabyte, and savegames whose game state
#   claims a gigabyte (loaded with -s 1 and in the running game), are refused with the reader's
#   error; the game goes on after a refused savegame;
# - kestool picture convert refuses a 20,000 x 20,000 PNG at its header;
# - a scene picture and savegames that are FIFOs are refused at once (the picture named in the
#   log), and the game goes on;
# - an empty picture entry of the container is named in the log.
# Arguments: the player and kestool.
set -u
player=$(realpath "$1")
tool=$(realpath "$2")
. "$(dirname "$0")/player_run.sh"
work=$(mktemp -d)
trap 'kes_player_cleanup; rm -rf "$work"' EXIT
fail=0
has() { grep -qF -- "$2" "$1"; }
export KES_MESSAGEBOX_TO_LOG=1 ALSOFT_DRIVERS=null
# Mesa's driver leaks what LeakSanitizer cannot name once it is unloaded.
export ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:abort_on_error=0
export KESTRUNE_GAME_PASSWORD="hostile-game-7" KESTRUNE_SAVEGAME_PASSWORD="HOSTILESAVE7"
cd "$work" || exit 1

# game FILE [GAME ATTRIBUTES] [SCENE PICTURE] < START SCRIPT: a game of one empty scene and one
# character (the key test game's shape) named "Hostile Input", with the start script from stdin.
cat >make_game.py <<'PY'
import sys
from xml.sax.saxutils import quoteattr
out = sys.argv[1]
attributes = sys.argv[2] if len(sys.argv) > 2 else ""
picture = sys.argv[3] if len(sys.argv) > 3 else ""
script = sys.stdin.read()
sprite = ""
if picture:
    sprite = '<SceneSprite name="" pause="-1" path=%s Transparency="0"><position x="0" y="0"/></SceneSprite>' % quoteattr(picture)
open(out, "w").write("""<?xml version="1.0" encoding="UTF-8"?>
<KestruneAdventure projectType="0" revision="1" version="178">
<Game name="Game" id="1" order="0" lastModified="0" GameCompanyName="Kestrune" GameGameName="Hostile Input" %s>
<GameSceneLinks><Link parentLink="T" id="0" tableId="4"/></GameSceneLinks>
<GameScriptLinks><Link parentLink="T" id="0" tableId="30"/></GameScriptLinks>
<GameCharacterLinks><Link parentLink="T" id="0" tableId="0"/></GameCharacterLinks>
<GameFirstScene id="0" tableId="4"/>
<GameWindowResolution x="640" y="480"/>
<GameFirstCharacter id="0" tableId="0"/>
</Game>
<Characters newId="1" versionedId="1" tableId="0"><Character name="Tester" id="0" order="0" lastModified="0"/></Characters>
<Scenes newId="1" versionedId="1" tableId="4"><Scene name="Room" id="0" order="0" lastModified="0">%s</Scene></Scenes>
<Scripts newId="1" versionedId="1" tableId="30">
<Script name="Start" id="0" order="0" lastModified="0" ScriptType="1" ScriptScript=%s/>
</Scripts>
</KestruneAdventure>
""" % (attributes, sprite, quoteattr(script)))
PY
game() { python3 make_game.py "$@"; }

# play NAME GAME [PLAYER ARGS...] < SCRIPT LINES: a scripted run in the fresh sandbox
# $work/NAME (its home, data and config folders; the run's messages log is $log, the frames it
# dumps go to $work/NAME); rc is the exit status. A sandbox may be prepared before (see slot_folder).
play() {
  local name=$1 file=$2 box=$work/$1
  shift 2
  mkdir -p "$box/home" "$box/data" "$box/config"
  rm -f "$box/after.ppm"
  cat >"$box/script.txt"
  (
    export HOME=$box/home XDG_DATA_HOME=$box/data XDG_CONFIG_HOME=$box/config
    cd "$box" || exit 1
    KES_TEST_FRAME_MS=20 KES_TEST_SEED=5 KES_TEST_SCRIPT=$box/script.txt \
      player_run "$player" -w -nv "$@" "$file" >"$box/out.txt" 2>"$box/err.txt"
  )
  rc=$?
  log="$box/data/Kestrune/Hostile Input/messages.log"
}
# slot_folder NAME GAME: the folder where a run in the sandbox NAME keeps the game's savegames
# (found by saving bookmark 1 once); the bookmark is removed again.
slot_folder() {
  play "$1" "$2" <<'RUN'
2 save 1
3 quit
RUN
  local saved
  saved=$(find "$work/$1" -name bookmark01.dat | head -n 1)
  [ -n "$saved" ] || { echo "FAIL: $1: no bookmark was saved to find the savegame folder"; fail=1; return 1; }
  slots=$(dirname "$saved")
  rm -f "$saved"
}
# The frames were drawn on: the run's dump of pass 6 exists.
drawn() { test -s "$work/$1/after.ppm"; }

# A binary game state claiming a body of 1 GiB, its stored part a gigabyte of zeros deflated.
python3 - <<'PY'
import struct, zlib
z = zlib.compressobj(9)
parts, zeros = [], bytes(2 << 20)
for _ in range(512):
    parts.append(z.compress(zeros))
parts.append(z.flush())
stored = b"".join(parts)
open("bomb-state.bin", "wb").write(b"KBIN" + struct.pack("<III", 1, 1 << 30, len(stored)) + stored)
PY
[ "$(stat -c %s bomb-state.bin)" -lt 2000000 ] || { echo "FAIL: the savegame bomb is not small"; fail=1; }

# ---- deep Lua recursion through a C function ----
game deep.ked <<'LUA'
local function deep(s) return (string.gsub(s, 'a', deep)) end
local ok, err = pcall(deep, 'a')
print('Hostile: caught ' .. tostring(ok) .. ' ' .. tostring(err))
deep('a')
print('Hostile: not reached')
LUA
play deep "$work/deep.ked" <<'RUN'
6 dump after.ppm
7 quit
RUN
check "deep recursion: the run ends by its script with exit 0 (got $rc)" test "$rc" -eq 0
# The error names where it was raised: [string "Start"]:LINE: stack overflow.
check "deep recursion: the script caught the error" grep -qE 'Hostile: caught false .*:[0-9]+: stack overflow' "$log"
check "deep recursion: the guarded run logged the error" grep -qE 'Message: \[string "Start"\]:[0-9]+: stack overflow' "$log"
check "deep recursion: nothing after the error ran" lacks 'Hostile: not reached' "$log"
check "deep recursion: frames are drawn after the start script" drawn deep
cat >deep.lua <<'LUA'
local function deep(s) return (string.gsub(s, 'a', deep)) end
local ok, err = pcall(deep, 'a')
io.write('caught ', tostring(ok), ' ', tostring(err), '\n')
deep('a')
LUA
(
  export HOME=$work/tool XDG_DATA_HOME=$work/tool/data XDG_CONFIG_HOME=$work/tool/config
  mkdir -p "$HOME"
  "$tool" lua "$work/deep.ked" deep.lua >tool-out.txt 2>tool-err.txt
)
rc=$?
check "kestool lua: deep recursion ends with exit 1, not a crash (got $rc)" test "$rc" -eq 1
check "kestool lua: the script caught the error" grep -qE 'caught false .*:[0-9]+: stack overflow' tool-out.txt
check "kestool lua: the uncaught error is reported" grep -qE 'script failed: .*:[0-9]+: stack overflow' tool-err.txt

# ---- a game asking for 100,000 picture preloader threads ----
game threads.ked 'GamePreloadPicThreads="100000"' </dev/null
play threads "$work/threads.ked" <<'RUN'
6 dump after.ppm
7 quit
RUN
check "preloader threads: exit 0 (got $rc)" test "$rc" -eq 0
check "preloader threads: the cut is logged" \
  has "$log" "100000 picture preloader threads were asked for; this machine has $(getconf _NPROCESSORS_ONLN) cores"
check "preloader threads: frames are drawn" drawn threads

# ---- a project entry that inflates to a gigabyte ----
game plain.ked </dev/null
python3 - "$KESTRUNE_GAME_PASSWORD" <<'PY'
import hashlib, struct, sys, zlib
key = hashlib.md5(sys.argv[1].encode()).hexdigest()[:16].encode()
def scramble(b):
    return bytes(c ^ key[i % 16] for i, c in enumerate(b))
# 512 chunks of 2 MiB zeros (about 1 MB stored), scrambled like the game's entries, then the end.
chunk = scramble(zlib.compress(bytes(2 << 20), 9))
data = (struct.pack(">II", 2 << 20, len(chunk)) + chunk) * 512 + struct.pack(">II", 0xFFEEFFEE, 0)
directory = b"HDR" + struct.pack(">IIII", 0, len(data), 1 << 30, 0x12) + b"END"
open("bomb.kes", "wb").write(b"KES3" + struct.pack(">I", 1) + scramble(directory) + data)
PY
box=$work/bomb
mkdir -p "$box/home" "$box/data" "$box/config"
(
  export HOME=$box/home XDG_DATA_HOME=$box/data XDG_CONFIG_HOME=$box/config
  player_run "$player" -w -nv "$work/bomb.kes" >"$box/out.txt" 2>"$box/err.txt"
)
rc=$?
check "project bomb: the player refuses the game with 255 (got $rc)" test "$rc" -eq 255
check "project bomb: the reader's error" has "$box/err.txt" "Invalid size of project file, size is 1073741824"
"$tool" project load bomb.kes >/dev/null 2>tool-err.txt
rc=$?
check "project bomb: kestool project load exits 1 (got $rc)" test "$rc" -eq 1
check "project bomb: kestool gives the reader's error" has tool-err.txt "Invalid size of project file"

# ---- savegames whose game state claims a gigabyte ----
if slot_folder savebomb "$work/plain.ked"; then
  "$tool" container pack "$slots/bookmark01.dat" --password "$KESTRUNE_SAVEGAME_PASSWORD" 0:bomb-state.bin >/dev/null
  play savebomb "$work/plain.ked" <<'RUN'
3 load 1
6 dump after.ppm
7 quit
RUN
  check "savegame bomb in the game: exit 0 (got $rc)" test "$rc" -eq 0
  check "savegame bomb in the game: the reader's error" has "$log" "is too large: body 1073741824 bytes"
  check "savegame bomb in the game: the game goes on" has "$log" "cannot be read; the game goes on"
  check "savegame bomb in the game: frames are drawn after it" drawn savebomb
  mv "$slots/bookmark01.dat" "$slots/savegame01.dat"
  play savebomb "$work/plain.ked" -s 1 <<'RUN'
6 dump after.ppm
7 quit
RUN
  check "savegame bomb with -s 1: exit 0 (got $rc)" test "$rc" -eq 0
  check "savegame bomb with -s 1: the reader's error" has "$log" "is too large: body 1073741824 bytes"
  check "savegame bomb with -s 1: frames are drawn" drawn savebomb
fi

# ---- a picture of 20,000 x 20,000 pixels ----
python3 - <<'PY'
import struct, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
row = bytes(1 + 20000 * 3)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 20000, 20000, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(row * 16, 9)) + chunk(b"IEND", b"")
open("huge.png", "wb").write(png)
PY
"$tool" picture convert huge.png out.png >/dev/null 2>tool-err.txt
rc=$?
check "huge picture: kestool picture convert exits 1 (got $rc)" test "$rc" -eq 1
check "huge picture: refused at its header" has tool-err.txt "Image size of huge.png is invalid: 20000 x 20000 pixels"

# ---- FIFOs where files are expected ----
mkfifo "$work/scene.png"
game fifo.ked "" "$work/scene.png" </dev/null
play fifo "$work/fifo.ked" <<'RUN'
6 dump after.ppm
7 quit
RUN
check "FIFO scene picture: exit 0 (got $rc)" test "$rc" -eq 0
check "FIFO scene picture: frames are drawn" drawn fifo
check "FIFO scene picture: the log names it once" \
  test "$(grep -c 'Warning: Error reading image scene.png: it is not a regular file' "$log")" -eq 1
if slot_folder fifosave "$work/plain.ked"; then
  mkfifo "$slots/bookmark01.dat" "$slots/savegame01.dat"
  play fifosave "$work/plain.ked" <<'RUN'
3 load 1
6 dump after.ppm
7 quit
RUN
  check "FIFO savegame in the game: exit 0 (got $rc)" test "$rc" -eq 0
  check "FIFO savegame in the game: the reader's error" has "$log" "Failed to initialize the composed file"
  check "FIFO savegame in the game: the game goes on" has "$log" "cannot be read; the game goes on"
  check "FIFO savegame in the game: frames are drawn after it" drawn fifosave
  play fifosave "$work/plain.ked" -s 1 <<'RUN'
6 dump after.ppm
7 quit
RUN
  check "FIFO savegame with -s 1: exit 0 (got $rc)" test "$rc" -eq 0
  check "FIFO savegame with -s 1: frames are drawn" drawn fifosave
fi

# ---- an empty picture entry ----
: >empty.png
game empty.ked "" "empty.png#k#-01#00000#" </dev/null
"$tool" container pack empty.kes 0:empty.png 0:empty.ked >/dev/null || { echo "FAIL: cannot pack empty.kes"; fail=1; }
play empty "$work/empty.kes" <<'RUN'
6 dump after.ppm
7 quit
RUN
check "empty picture entry: exit 0 (got $rc)" test "$rc" -eq 0
check "empty picture entry: named in the log" has "$log" "Error reading header from image empty.png#k#-01#00000#"
check "empty picture entry: frames are drawn" drawn empty

[ $fail -eq 0 ] && echo "hostile input: all checks passed"
exit $fail
