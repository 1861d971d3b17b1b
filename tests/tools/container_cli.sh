#!/usr/bin/env bash
# Whole-program checks of kestool's container commands: pack -> list -> extract round trips
# byte for byte for every entry flag, and refused files exit 1 with the log message on stderr.
# Every flag combination and size is packed and listed; one entry of each flag set is extracted
# (each run of the tool costs seconds under the sanitizers), as the sources rotate, so that every
# flag and every size goes through extract at least once. Each combination of flags and sizes is
# read back in process by EntryContent.EveryFlagCombinationRoundTrips.
set -u
here=$(cd "$(dirname "$0")" && pwd)
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
say_fail() { echo "FAIL: $*"; fail=1; }

# Refusal: exit 1, the expected text on stderr, nothing on stdout.
expect_refused() {  # expect_refused "stderr text" command...
  local want=$1; shift
  local out err rc
  out=$("$@" 2>"$work/err"); rc=$?
  err=$(cat "$work/err")
  if [ "$rc" -ne 1 ] || [[ "$err" != *"$want"* ]] || [ -n "$out" ]; then
    say_fail "$* -> rc=$rc, stderr '$err' (want exit 1 and '$want')"
  fi
}

head -c 0 /dev/urandom >"$work/empty.bin"
head -c 100 /dev/urandom >"$work/small.bin"
head -c 1000 /dev/urandom >"$work/k1.bin"
# Large sources just past one chunk (2,097,152 raw bytes): two chunks when chunked.
head -c 2097169 /dev/urandom >"$work/random2m.bin"
yes "the same line again and again" | head -c 3145728 >"$work/text3m.txt"
yes "the same line again and again" | head -c 5242880 >"$work/text5m.txt"
# A PNG-like file: signature, IHDR with width 640 and height 480, then noise.
printf '\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x02\x80\x00\x00\x01\xe0\x08\x06\x00\x00\x00' >"$work/hero.png"
head -c 300 /dev/urandom >>"$work/hero.png"

# Every flag and the useful combinations, each on small, medium and large sources.
sources=(empty.bin small.bin k1.bin random2m.bin text3m.txt)
flagsets=(0 0x1 0x2 0x3 0x4 0x6 0x10 0x12 0x11 0x14)
items=()
expect=()
for f in "${flagsets[@]}"; do
  for s in "${sources[@]}"; do
    items+=("$f:$work/$s")
    expect+=("$s")
  done
done
items+=("0x8:$work/hero.png" "0xa:$work/hero.png" "0xc:$work/hero.png")
expect+=(hero.png hero.png hero.png)

if ! "$tool" container pack "$work/all.kes" --password "s3cret" "${items[@]}"; then
  say_fail "pack of every flag failed"
fi
list=$("$tool" container list "$work/all.kes" --password "s3cret") || say_fail "list failed"
first=$(printf '%s\n' "$list" | head -n 1)
[ "$first" = "entries ${#items[@]}" ] || say_fail "list says '$first', want 'entries ${#items[@]}'"
# Every entry line: INDEX OFFSET STORED RAW FLAGS; offsets back to back from 16n + 14.
n=${#items[@]}
next=$((16 * n + 14))
i=0
while read -r index offset stored raw flags; do
  src=$work/${expect[$i]}
  want_flags=$(printf '0x%02x' "$((${items[$i]%%:*}))")
  size=$(stat -c %s "$src")
  [ "$index" = "$i" ] || say_fail "line $i has index $index"
  [ "$offset" = "$next" ] || say_fail "entry $i at offset $offset, want $next"
  [ "$raw" = "$size" ] || say_fail "entry $i raw size $raw, want $size"
  [ "$flags" = "$want_flags" ] || say_fail "entry $i flags $flags, want $want_flags"
  [[ "$flags" =~ ^0x[0-9a-f]{2}$ ]] || say_fail "entry $i flags '$flags' not 0x and two hex digits"
  next=$((offset + stored))
  i=$((i + 1))
done < <(printf '%s\n' "$list" | tail -n +2)
[ "$i" = "$n" ] || say_fail "list has $i entry lines, want $n"
[ "$next" = "$(stat -c %s "$work/all.kes")" ] || say_fail "entries do not end at the end of the file"

# Entry 5j + (j mod 5) of flag set j, and the three picture entries.
picks=()
for ((j = 0; j < ${#flagsets[@]}; j++)); do picks+=($((5 * j + j % 5))); done
picks+=($((n - 3)) $((n - 2)) $((n - 1)))
for i in "${picks[@]}"; do
  extra=()
  [ "${expect[$i]}" = hero.png ] && extra=(--name "$work/hero.png")
  if ! "$tool" container extract "$work/all.kes" "$i" --password "s3cret" "${extra[@]}" >"$work/out.bin"; then
    say_fail "extract $i (${items[$i]}) failed"
  elif ! cmp -s "$work/out.bin" "$work/${expect[$i]}"; then
    say_fail "extract $i (${items[$i]}) differs from its source"
  fi
done
# A scrambled picture header needs the file's name to be undone.
expect_refused "give --name" "$tool" container extract "$work/all.kes" $((n - 3)) --password "s3cret"

# The 5 MiB text chunked: chunks of 2,097,152, 2,097,152 and 1,048,576 raw bytes.
"$tool" container pack "$work/chunked.kes" --password p 0x10:"$work/text5m.txt" || say_fail "pack chunked"
read -r _ offset stored _ _ < <("$tool" container list "$work/chunked.kes" --password p | tail -n 1)
pos=$offset
raws=""
for _ in 1 2 3 4 5 6; do
  raw=$(od -An -tu4 --endian=big -j "$pos" -N 4 "$work/chunked.kes" | tr -d ' ')
  packed=$(od -An -tu4 --endian=big -j $((pos + 4)) -N 4 "$work/chunked.kes" | tr -d ' ')
  [ -z "$raw" ] && break
  [ "$raw" = 4293853166 ] && break  # 0xFFEEFFEE
  raws="$raws $raw"
  pos=$((pos + 8 + packed))
done
[ "$raws" = " 2097152 2097152 1048576" ] || say_fail "chunk raw sizes '$raws'"
[ $((pos + 8)) = $((offset + stored)) ] || say_fail "the end marker is not the entry's last 8 bytes"

# An empty container with password abc is exactly 14 bytes.
"$tool" container pack "$work/empty.dat" --password abc 2>/dev/null
[ $? -eq 1 ] || say_fail "pack without entries should be a usage error"
"$tool" container pack "$work/one.dat" --password abc 0:"$work/empty.bin" || say_fail "pack of one empty file"
hex=$(od -An -tx1 -N 8 "$work/one.dat" | tr -d ' \n')
[ "$hex" = 4b45533300000001 ] || say_fail "header '$hex'"

# The game-data password setting is the default, and the setting can be changed.
"$tool" container pack "$work/default.kes" 0x2:"$work/k1.bin" || say_fail "pack with the default password"
"$tool" container list "$work/default.kes" --password Tq8wPzLmRa3nHx >/dev/null || say_fail "default password is not the setting"
KESTRUNE_GAME_PASSWORD=other "$tool" container extract "$work/default.kes" 0 >/dev/null 2>&1 && say_fail "another setting opened it"
"$tool" container extract "$work/default.kes" 0 | cmp -s - "$work/k1.bin" || say_fail "extract with the default password"

# Behind a prefix file, the container still lists and extracts.
head -c 4096 /dev/urandom >"$work/player.bin"
"$tool" container pack "$work/game.exe" --prefix "$work/player.bin" --password p 0x12:"$work/random2m.bin" 0:"$work/small.bin" ||
  say_fail "pack behind a prefix"
cmp -s -n 4096 "$work/game.exe" "$work/player.bin" || say_fail "prefix bytes changed"
[ "$(tail -c 3 "$work/game.exe")" = COM ] || say_fail "no trailer"
"$tool" container extract "$work/game.exe" 0 --password p | cmp -s - "$work/random2m.bin" || say_fail "extract behind a prefix"
"$tool" container extract "$work/game.exe" 1 --password p | cmp -s - "$work/small.bin" || say_fail "extract 1 behind a prefix"

# Refused files: exit 1 with the log message, no crash.
expect_refused "Invalid header." "$tool" container list "$work/all.kes" --password wrong
printf 'KES4\0\0\0\0qtbt{t' >"$work/magic.kes"
expect_refused "is not a composed file." "$tool" container list "$work/magic.kes" --password abc
# Given by a relative name, the file is still named by its full path.
cd "$work" || exit 1
expect_refused "The file $(pwd -P)/magic.kes is not a composed file." "$tool" container list magic.kes --password abc
cd - >/dev/null || exit 1
head -c 40 "$work/all.kes" >"$work/cut.kes"
expect_refused "Invalid header." "$tool" container list "$work/cut.kes" --password s3cret
head -c $(($(stat -c %s "$work/chunked.kes") - 1)) "$work/chunked.kes" >"$work/short.kes"
expect_refused "Invalid entry 0" "$tool" container list "$work/short.kes" --password p
printf 'KES3\x00\x01\x86\xa0' >"$work/many.kes"
expect_refused "at most 99999 are allowed" "$tool" container list "$work/many.kes"
expect_refused "Failed to initialize the composed file" "$tool" container list "$work/missing.kes"
expect_refused "no entry 2" "$tool" container extract "$work/game.exe" 2 --password p
expect_refused "INDEX must be" "$tool" container extract "$work/game.exe" -1 --password p
expect_refused "is not FLAGS:PATH" "$tool" container pack "$work/x.kes" 0x20:"$work/k1.bin"
expect_refused "is not FLAGS:PATH" "$tool" container pack "$work/x.kes" "$work/k1.bin"
expect_refused "File was not added." "$tool" container pack "$work/x.kes" 0:"$work/nothing.bin"
[ -e "$work/x.kes" ] && say_fail "a failed pack left its output"

# Savegames and containers are written through the descriptor that made the new file beside the
# target: a second name of another file put in its place while the tool writes is neither written
# through nor put in the target's place (nor is its new name taken away: it is not the tool's),
# and the old target stays. gdb stops the tool just after
# the file was made (the breakpoints are deleted at the first stop, so that the stop comes when
# the outermost call returns) and runs the swap, which takes its files from the environment.
echo "the user's own file" >"$work/precious.txt"
cp "$work/all.kes" "$work/kept.kes"
cat >"$work/replace.sh" <<'REPLACE'
for made in "$KES_TARGET.tmp-"*; do
  rm -f "$made" && ln "$KES_PRECIOUS" "$made" && echo "$made" >"$KES_REPLACED"
done
REPLACE
KES_REPLACE=$work/replace.sh KES_TARGET=$work/kept.kes KES_PRECIOUS=$work/precious.txt KES_REPLACED=$work/replaced \
  ASAN_OPTIONS=detect_leaks=0 gdb -q -batch -nx -ex 'handle all nostop noprint pass' \
  -ex 'break PlatformCreateSiblingFile' -ex run -ex delete -ex finish -ex 'shell sh "$KES_REPLACE"' -ex continue \
  --args "$tool" container pack "$work/kept.kes" 0:"$work/k1.bin" >"$work/gdb.txt" 2>"$work/err"
[ -s "$work/replaced" ] || say_fail "replaced while written: the file made beside the target was not replaced"
[ "$(cat "$work/precious.txt")" = "the user's own file" ] ||
  say_fail "replaced while written: the file put in its place was written through"
cmp -s "$work/all.kes" "$work/kept.kes" || say_fail "replaced while written: the target is no longer the old container"
grep -qF "was replaced by another file while it was written" "$work/err" ||
  say_fail "replaced while written: the tool does not say why it wrote nothing: $(cat "$work/err")"

# The output is named as it is given: a link followed by ".." leads into the parent of the link's
# target (not where the name read without the link would), and a quoted "~", which the shell leaves
# alone, is a folder of that name, made as a missing folder of the output is. Each pack succeeds,
# the container is there, and no new file is left beside it.
names=$work/names
mkdir -p "$names/top" "$names/other/sub" "$names/home"
ln -s ../other/sub "$names/top/dirlink"
cp "$work/k1.bin" "$names/top/in.txt"
pack_named() {  # pack_named OUT WHERE NOT: packs in.txt as OUT from $names/top; it must be at WHERE, not at NOT
  local out=$1 where=$2 not=$3 rc left
  (cd "$names/top" && HOME=$names/home "$tool" container pack "$out" 0:in.txt) 2>"$work/err"
  rc=$?
  [ "$rc" -eq 0 ] || say_fail "pack $out -> rc=$rc: $(cat "$work/err")"
  "$tool" container extract "$where" 0 2>/dev/null | cmp -s - "$names/top/in.txt" ||
    say_fail "pack $out: no container of in.txt at $where"
  [ ! -e "$not" ] || say_fail "pack $out: written at $not"
  left=$(find "$names" -name '*.tmp-*')
  [ -z "$left" ] || say_fail "pack $out: left $left"
}
pack_named dirlink/../out.kes "$names/other/out.kes" "$names/top/out.kes"
pack_named '~/t.kes' "$names/top/~/t.kes" "$names/home/t.kes"

# An interrupt, a termination or a hang-up while the tool writes a container (gdb delivers it as
# the first entry is pasted into the new file) ends the tool by that signal, takes its new file
# away and leaves the old container as it was.
for sig in SIGINT SIGTERM SIGHUP; do
  cp "$work/all.kes" "$work/signalled.kes"
  ASAN_OPTIONS=detect_leaks=0 gdb -q -batch -nx -ex 'handle all nostop noprint pass' -ex 'handle SIGINT nostop noprint pass' \
    -ex 'break TFile::AppendFile' -ex run -ex delete -ex "signal $sig" \
    --args "$tool" container pack "$work/signalled.kes" 0:"$work/random2m.bin" >"$work/gdb.txt" 2>&1
  grep -q "terminated with signal $sig" "$work/gdb.txt" ||
    say_fail "$sig while packing: the tool did not end by it: $(tail -n 3 "$work/gdb.txt")"
  cmp -s "$work/all.kes" "$work/signalled.kes" || say_fail "$sig while packing: the old container changed"
  left=$(find "$work" -maxdepth 1 -name 'signalled.kes.tmp-*')
  [ -z "$left" ] || say_fail "$sig while packing: left $left"
done

# On a full disk (a small tmpfs nearly filled, in a mount namespace of its own) the failure says
# what failed with the system's reason, and blames no source: the source did not change.
if [ "$(id -u)" = 0 ]; then ns="unshare -m"; else ns="unshare -rm"; fi
mkdir -p "$work/full"
# shellcheck disable=SC2016
$ns bash -c 'mount -t tmpfs -o size=256k kestool-full "$1/full" && head -c 196608 /dev/zero >"$1/full/filler" &&
  { "$2" container pack "$1/full/out.kes" 0:"$1/random2m.bin"; echo "rc=$?"; } >"$1/full.out" 2>"$1/full.err"
  ls -A "$1/full" >"$1/full.ls"' _ "$work" "$tool"
grep -qx "rc=1" "$work/full.out" || say_fail "full disk: want exit 1, got $(head -n 1 "$work/full.out")"
grep -qF "Failed to write composed file '$work/full/out.kes': No space left on device" "$work/full.err" ||
  say_fail "full disk: the system's reason is not said: $(cat "$work/full.err")"
grep -q "bytes now and had" "$work/full.err" && say_fail "full disk: the source is blamed: $(cat "$work/full.err")"
[ "$(cat "$work/full.ls")" = filler ] || say_fail "full disk: left $(tr '\n' ' ' <"$work/full.ls")"
# A folder the tool may not write (the superuser's run without the right to pass over file modes):
# the new file cannot be made, and the system says why.
mkdir -p "$work/locked"
chmod 555 "$work/locked"
if [ "$(id -u)" = 0 ]; then nowrite="setpriv --inh-caps=-dac_override --bounding-set=-dac_override"; else nowrite=""; fi
$nowrite "$tool" container pack "$work/locked/out.kes" 0:"$work/k1.bin" 2>"$work/err"
rc=$?
[ "$rc" -eq 1 ] || say_fail "locked folder: want exit 1, got $rc"
grep -qF "Failed to create composed file '$work/locked/out.kes': Permission denied" "$work/err" ||
  say_fail "locked folder: the system's reason is not said: $(cat "$work/err")"
chmod 755 "$work/locked"

# A container packed into a FIFO: the reader gets what can be written in order, and the failure
# says the system's reason (the directory in front needs a file that can be gone back in).
mkfifo "$work/pipe.kes"
cat "$work/pipe.kes" >"$work/piped" &
reader=$!
"$tool" container pack "$work/pipe.kes" 0:"$work/k1.bin" 2>"$work/err"
rc=$?
wait "$reader"
[ "$rc" -eq 1 ] || say_fail "pack into a FIFO: want exit 1, got $rc"
grep -qF "Failed to write composed file '$work/pipe.kes': Illegal seek" "$work/err" ||
  say_fail "pack into a FIFO: the system's reason is not said: $(cat "$work/err")"
[ -p "$work/pipe.kes" ] || say_fail "pack into a FIFO: the FIFO was replaced"

# What a container written over another keeps (tests/tools/rewrite_checks.sh).
source "$here/rewrite_checks.sh"
check_rewrites container kes "$tool" container pack @OUT@ 0:"$work/k1.bin"

[ $fail -eq 0 ] && echo "kestool container: all checks passed"
exit $fail
