#!/usr/bin/env bash
# Whole-program checks of game files that this player cannot read: the demo project of a newer
# data version (999999 as project XML, 4294967295 in the binary form) and one in which an end tag
# closes another element than the open one, each packed as a game container. kestool's project
# load and the player refuse each with the reader's error, which names both versions for a newer
# file; the project of the current version loads. Arguments: kestool, the player and the demo
# project (project XML).
set -u
tool=$(realpath "$1")
player=$(realpath "$2")
project=$(realpath "$3")
. "$(dirname "$0")/player_run.sh"
work=$(mktemp -d)
trap 'kes_player_cleanup; rm -rf "$work"' EXIT
fail=0
has() { grep -qF -- "$2" "$1"; }
export KES_MESSAGEBOX_TO_LOG=1 ALSOFT_DRIVERS=null
# Mesa's driver leaks what LeakSanitizer cannot name once it is unloaded.
export ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:abort_on_error=0
export KESTRUNE_GAME_PASSWORD="game-versions"
cd "$work" || exit 1

# The variants of the demo project.
sed -E '0,/<KestruneAdventure /s/ version="178"/ version="999999"/' "$project" >newer.ked
has newer.ked 'version="999999"' || check "the newer project XML was made" false
# The first table's end tag names another element.
first=$(grep -o -m 1 '</[A-Za-z]*s>' "$project")
awk -v tag="$first" '!done && index($0, tag) { sub(tag, "</Nope>"); done = 1 } { print }' "$project" >endtag.ked
has endtag.ked '</Nope>' || check "the project with a wrong end tag was made" false
# The binary form with the version word 4294967295 (FF FF FF FF): the body follows the 16 bytes
# of the header, compressed; the version is the third word after the tree of name ids.
"$tool" project convert "$project" current.keb >/dev/null 2>&1 || check "the demo converts to the binary form" false
python3 - current.keb newer.keb <<'EOF' || check "the newer binary form was made" false
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
assert data[:4] == b"KBIN"
body = bytearray(zlib.decompress(data[16:]))
def tree(at):
    count = struct.unpack_from("<h", body, at + 2)[0]
    length = 4
    for _ in range(max(count, 0)):
        length += tree(at + length)
    return length
at = tree(0) + 8
assert struct.unpack_from("<I", body, at)[0] == 178
struct.pack_into("<I", body, at, 0xFFFFFFFF)
stored = zlib.compress(bytes(body))
out = data[:8] + struct.pack("<II", len(body), len(stored)) + stored
open(sys.argv[2], "wb").write(out)
EOF

pack() { "$tool" container pack "$1" --password "$KESTRUNE_GAME_PASSWORD" "$2" || check "$1 is packed" false; }
pack current.kes "0x1:$project"
pack newer-xml.kes 0x1:newer.ked
pack newer-bin.kes 0x12:newer.keb
pack endtag.kes 0x1:endtag.ked

# kestool: the current version loads, the others are refused with the reader's error.
"$tool" project load current.kes >out.txt 2>err.txt
rc=$?
check "kestool: the current version loads (exit $rc)" test "$rc" -eq 0
refusals=(
  "newer-xml.kes|The file has data version 999999, newer than version 178, the newest this program reads"
  "newer-bin.kes|The file has data version 4294967295, newer than version 178, the newest this program reads"
  "endtag.kes|Failed to read buffer of project file. File is corrupt. Error: invalid closing tag name"
)
for r in "${refusals[@]}"; do
  game=${r%%|*}
  message=${r#*|}
  "$tool" project load "$game" >out.txt 2>err.txt
  rc=$?
  check "kestool on $game: exit 1 (got $rc)" test "$rc" -eq 1
  check "kestool on $game: the reader's error" has err.txt "$message"
done

# The player, in its own HOME: exit status 255 with the reader's error and the load's failure.
for r in "${refusals[@]}"; do
  game=${r%%|*}
  message=${r#*|}
  box=$(mktemp -d "$work/box.XXXXXX")
  mkdir -p "$box/home" "$box/data" "$box/config"
  export HOME=$box/home XDG_DATA_HOME=$box/data XDG_CONFIG_HOME=$box/config
  player_run "$player" -w -nv "$work/$game" >"$box/out.txt" 2>"$box/err.txt"
  rc=$?
  check "player on $game: exit 255 (got $rc)" test "$rc" -eq 255
  check "player on $game: the reader's error" has "$box/err.txt" "$message"
  check "player on $game: the load's failure" has "$box/err.txt" "Failed to load ked file"
done

[ $fail -eq 0 ] && echo "game versions: all checks passed"
exit $fail
