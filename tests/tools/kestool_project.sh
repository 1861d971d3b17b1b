#!/usr/bin/env bash
# Whole-program checks of kestool's project commands: a fresh project in both forms, conversions
# that give the same bytes back, statistics, container input, the locale, and refused input; how a
# project file is written (where a link and ".." lead, a quoted "~", nothing beside it written
# through, OUT.bak kept, OUT there whatever ends the write, a full disk said with its reason, no
# other user opening the new file while it is written).
set -u
here=$(cd "$(dirname "$0")" && pwd)
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
say_fail() { echo "FAIL: $*"; fail=1; }
run() { "$@" >"$work/out" 2>"$work/err" || say_fail "$* -> rc=$?, stderr: $(cat "$work/err")"; }
same() { cmp -s "$1" "$2" || say_fail "$1 and $2 differ"; }
expect_refused() {  # expect_refused "stderr text" command...
  local want=$1; shift
  local out err rc
  out=$("$@" 2>"$work/err"); rc=$?
  err=$(cat "$work/err")
  if [ "$rc" -ne 1 ] || [[ "$err" != *"$want"* ]] || [ -n "$out" ]; then
    say_fail "$* -> rc=$rc, stderr '$err' (want exit 1 and '$want')"
  fi
}

cd "$work"
run "$tool" project new new.ked
run "$tool" project new new.keb
[ "$(head -c 4 new.keb)" = "KBIN" ] || say_fail "new.keb does not start with KBIN"
printf '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n<KestruneAdventure projectType="-1" revision="-1" version="178">\r\n\t<Game ' >want.head
cmp -s want.head <(head -c "$(stat -c %s want.head)" new.ked) || say_fail "new.ked does not begin with the declaration, root and game element"

# Conversions give the same bytes back: XML -> XML, XML -> binary -> XML, binary -> binary; only
# the fresh game object's name ("Unnamed") is not read, so a project read is written with name="",
# and the binary form does not hold the game object's stamp, which a binary read sets to 0 (the
# fresh game object has -1).
grep -q $'^\t<Game name="Unnamed" id="1" order="1" lastModified="-1" ' new.ked ||
  say_fail "the fresh game object is not named Unnamed with the stamp -1"
sed 's/^\t<Game name="Unnamed" id="1" /\t<Game name="" id="1" /' new.ked >read.ked
sed 's/^\t<Game name="" id="1" order="1" lastModified="-1" /\t<Game name="" id="1" order="1" lastModified="0" /' \
  read.ked >readbinary.ked
run "$tool" project convert new.ked again.ked
same read.ked again.ked
run "$tool" project convert new.ked via.keb
run "$tool" project convert via.keb back.ked
same readbinary.ked back.ked
run "$tool" project convert via.keb via2.keb
same via.keb via2.keb
run "$tool" project convert new.keb fromkeb.ked
run "$tool" project convert fromkeb.ked fromkeb.keb
same new.keb fromkeb.keb
# A project as it is written after reading (no name, the stamp 0) goes through the binary form and
# back unchanged, its game object included.
run "$tool" project convert readbinary.ked authored.keb
run "$tool" project convert authored.keb authored.ked
same readbinary.ked authored.ked
# Numbers do not depend on the locale.
LC_ALL=de_DE.UTF-8 run "$tool" project convert via.keb german.ked
same readbinary.ked german.ked

# Statistics: one line per non-empty table, then the object count.
run "$tool" project stats new.ked
printf 'Loadings 1\nLanguages 1\nInterfaceClasses 5\nobjects 7\n' >want.stats
cmp -s want.stats out || say_fail "stats of new.ked: $(cat out)"
run "$tool" project stats via.keb
cmp -s want.stats out || say_fail "stats of via.keb: $(cat out)"

# A container whose last entry is the project, chunked and scrambled (flags 0x12).
printf 'picture' >other.bin
run "$tool" container pack game.kes --password "s3cret" 0x0:other.bin 0x12:new.ked
run "$tool" project convert game.kes fromcontainer.ked --password "s3cret"
same read.ked fromcontainer.ked
run "$tool" project stats game.kes --password "s3cret"
cmp -s want.stats out || say_fail "stats of game.kes: $(cat out)"
expect_refused "is not a readable game data container" "$tool" project convert game.kes x.ked --password "wrong"
# Without --password a container is read with the game data password setting.
KESTRUNE_GAME_PASSWORD="s3cret" run "$tool" project convert game.kes fromsetting.ked
same read.ked fromsetting.ked

# Refused input exits 1 with the reason.
printf 'not a project' >junk.ked
expect_refused "Failed to read buffer of project file" "$tool" project convert junk.ked x.ked
expect_refused "cannot open" "$tool" project convert missing.ked x.ked
head -c 100 via.keb >cut.keb
expect_refused "cut short" "$tool" project stats cut.keb
expect_refused "Failed to load ked file" "$tool" project stats cut.keb
expect_refused "cannot write" "$tool" project new no/such/folder/x.ked
expect_refused "usage" "$tool" project convert new.ked
[ -e x.ked ] && say_fail "a refused conversion wrote x.ked"

# ---- how a project file is written ----
# A new file beside OUT, made in the folder where the system's lookup of OUT leads, takes OUT's
# place in one rename once it is written whole; what stood under OUT is kept as OUT.bak.
mkdir -p ways/top ways/other/sub
ln -s ../other/sub ways/top/dirlink
cp new.ked ways/other/x.ked
cp new.keb ways/top/x.ked  # a file of another kind under the name read without the link
(cd ways/top && "$tool" project new dirlink/../x.ked) 2>"$work/err" || say_fail "new dirlink/../x.ked: $(cat "$work/err")"
same new.ked ways/other/x.ked.bak
cmp -s new.keb ways/top/x.ked || say_fail "new dirlink/../x.ked: the file beside the link's folder was written"
[ "$(head -c 5 ways/other/x.ked)" = "<?xml" ] || say_fail "new dirlink/../x.ked: no project where the link leads"
left=$(find ways -name '*.tmp*')
[ -z "$left" ] || say_fail "new dirlink/../x.ked: left $left"
# The same without a file where the link leads: the file read without the link stays as it was.
rm ways/other/x.ked ways/other/x.ked.bak
(cd ways/top && "$tool" project new dirlink/../x.ked) 2>"$work/err" || say_fail "new dirlink/../x.ked, none there: $(cat "$work/err")"
cmp -s new.keb ways/top/x.ked || say_fail "new dirlink/../x.ked, none there: the file read without the link was written"
[ -s ways/other/x.ked ] && [ ! -e ways/other/x.ked.bak ] || say_fail "new dirlink/../x.ked, none there: not written where the link leads"
# Nothing that stands beside OUT under the name the old writer used (OUT.tmp) is written through
# or taken: a link to a user's file, a file of the user's.
echo "the user's own file" >ways/victim.txt
ln -s victim.txt ways/linked.ked.tmp
cp new.ked ways/linked.ked
echo "the user's notes" >ways/mine.ked.tmp
cp new.ked ways/mine.ked
for out in linked mine; do
  run "$tool" project new "ways/$out.keb"
  run "$tool" project convert "ways/$out.keb" "ways/$out.ked"
done
[ "$(cat ways/victim.txt)" = "the user's own file" ] || say_fail "OUT.tmp as a link: the file it names was written"
[ -L ways/linked.ked.tmp ] || say_fail "OUT.tmp as a link: the link was taken"
[ -f ways/linked.ked ] && [ ! -L ways/linked.ked ] || say_fail "OUT.tmp as a link: OUT is not the new project file"
[ "$(cat ways/mine.ked.tmp)" = "the user's notes" ] || say_fail "OUT.tmp as a user's file: it was written or taken"
[ "$(head -c 5 ways/mine.ked)" = "<?xml" ] || say_fail "OUT.tmp as a user's file: OUT is not the new project file"
same new.ked ways/mine.ked.bak
# A quoted "~" is a folder of that name, as the container writer takes it.
mkdir -p "ways/home" "ways/~"
(cd ways && HOME=$work/ways/home "$tool" project new '~/y.ked') 2>"$work/err" || say_fail "new '~/y.ked': $(cat "$work/err")"
[ -s "ways/~/y.ked" ] || say_fail "new '~/y.ked': not in the folder '~'"
[ ! -e ways/home/y.ked ] || say_fail "new '~/y.ked': written in the home folder"
# On a file system without second names of a file (strace makes every link fail so), OUT.bak is a
# copy of the old file. (LeakSanitizer cannot work under strace.)
echo "the old project" >ways/copied.ked
ASAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null -e trace=link,linkat -e inject=link,linkat:error=EPERM \
  "$tool" project new ways/copied.ked >/dev/null 2>"$work/err" || say_fail "new without second names: $(cat "$work/err")"
[ "$(cat ways/copied.ked.bak 2>/dev/null)" = "the old project" ] || say_fail "new without second names: OUT.bak is not the old file"
[ "$(head -c 5 ways/copied.ked)" = "<?xml" ] || say_fail "new without second names: OUT is not the new project file"
# Killed as it renames (strace ends it at the rename of the new file over OUT, the second rename):
# OUT is there, the old file; the backup too.
echo "the old project" >ways/killed.ked
bash -c 'strace -f -o /dev/null -e trace=rename,renameat,renameat2 -e inject=rename,renameat,renameat2:signal=SIGKILL:when=2 \
  "$1" project new ways/killed.ked >/dev/null 2>&1; echo $? >killed.rc' _ "$tool" 2>/dev/null
rc=$(cat killed.rc)
[ "$rc" -eq 137 ] || say_fail "killed at the second rename: exit $rc, want 137"
[ "$(cat ways/killed.ked 2>/dev/null)" = "the old project" ] || say_fail "killed at the second rename: OUT is not the old file"
# On a full disk (a small tmpfs filled, in a mount namespace of its own): exit 1 with the system's
# reason, OUT whole, and no new file left.
if [ "$(id -u)" = 0 ]; then ns="unshare -m"; else ns="unshare -rm"; fi
mkdir -p full
# shellcheck disable=SC2016
$ns bash -c 'mount -t tmpfs -o size=64k kestool-full "$1/full" && cp "$1/new.ked" "$1/full/out.ked" &&
  { cat /dev/zero >"$1/full/filler" 2>/dev/null; :; } &&
  { "$2" project new "$1/full/out.ked"; echo "rc=$?"; } >"$1/full.out" 2>"$1/full.err"
  cmp -s "$1/new.ked" "$1/full/out.ked" && echo whole >>"$1/full.out"; ls -A "$1/full" >"$1/full.ls"' _ "$work" "$tool"
grep -qx "rc=1" full.out || say_fail "full disk: want exit 1, got $(head -n 1 full.out)"
grep -qx whole full.out || say_fail "full disk: OUT is no longer the old project"
grep -q "No space left on device" full.err || say_fail "full disk: the system's reason is not said: $(cat full.err)"
grep -q "bytes written" full.err && say_fail "full disk: bytes counted as written: $(cat full.err)"
grep -q "out.ked.tmp" full.err && say_fail "full disk: the new file is named, not OUT: $(cat full.err)"
[ "$(tr '\n' ' ' <full.ls)" = "filler out.ked " ] || say_fail "full disk: left $(tr '\n' ' ' <full.ls)"

# OUT.bak already a second name of OUT (a user's, or what a save cut short between its renames
# leaves): OUT.bak stays the old file, and nothing is left beside it.
echo "the old project" >ways/twice.ked
ln ways/twice.ked ways/twice.ked.bak
run "$tool" project new ways/twice.ked
[ "$(cat ways/twice.ked.bak)" = "the old project" ] || say_fail "OUT.bak a second name of OUT: it is not the old file"
[ "$(head -c 5 ways/twice.ked)" = "<?xml" ] || say_fail "OUT.bak a second name of OUT: OUT is not the new project file"
left=$(find ways -name 'twice*.tmp-*')
[ -z "$left" ] || say_fail "OUT.bak a second name of OUT: left $left"
# The backup of a name too long to take ".bak": OUT cut, "~" and eight hexadecimal digits, then
# OUT's extension and ".bak"; nothing when none or more than one stand there.
cut_backup() {  # cut_backup FOLDER CUT EXTENSION
  local found=("$1/$2"~[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]"$3.bak")
  [ ${#found[@]} -eq 1 ] && [ -e "${found[0]}" ] && echo "${found[0]}"
}
# Long names: OUT.bak of a 236-byte name needs the backup's work name cut, and one of 255 bytes
# cannot take ".bak": its backup is cut. Each is written and written again, the old one kept.
for length in 236 255; do
  name=$(printf 'p%.0s' $(seq 1 $((length - 4)))).ked
  run "$tool" project new "ways/$name"
  echo "the old project" >"ways/$name"
  run "$tool" project new "ways/$name"
  backup=ways/$name.bak
  [ "$length" = 255 ] && backup=$(cut_backup ways "$(printf 'p%.0s' $(seq 1 238))" .ked)
  [ "$(cat "$backup" 2>/dev/null)" = "the old project" ] || say_fail "a name of $length bytes: the old file is not kept as '${backup#ways/}'"
  [ "$(head -c 5 "ways/$name")" = "<?xml" ] || say_fail "a name of $length bytes: OUT is not the new project file"
done
# N.ked and N.keb of 255 bytes each keep their own old file, and a 255-byte name ending in ".bak"
# is not its own backup: written again, each keeps its old version.
stem=$(printf 'n%.0s' $(seq 1 251))
for ext in ked keb bak; do
  run "$tool" project new "ways/$stem.$ext"
  echo "the old $ext project" >"ways/$stem.$ext"
done
for ext in ked keb bak; do run "$tool" project new "ways/$stem.$ext"; done
for ext in ked keb bak; do
  backup=$(cut_backup ways "${stem:0:238}" ".$ext")
  [ "$(cat "$backup" 2>/dev/null)" = "the old $ext project" ] ||
    say_fail "N.$ext of 255 bytes: its old file is not kept as a backup of its own ('${backup#ways/}')"
done
[ "$(head -c 4 "ways/$stem.keb")" = "KBIN" ] || say_fail "N.keb of 255 bytes: OUT is not the new project file"
for ext in ked bak; do
  [ "$(head -c 5 "ways/$stem.$ext")" = "<?xml" ] || say_fail "N.$ext of 255 bytes: OUT is not the new project file"
done
left=$(find ways -name 'ppp*.tmp-*' -o -name 'nnn*.tmp-*')
[ -z "$left" ] || say_fail "long names: left $left"

# What a project written over another keeps (tests/tools/rewrite_checks.sh), for each way of
# writing one.
source "$here/rewrite_checks.sh"
check_rewrites project-new ked "$tool" project new @OUT@
check_rewrites project-binary keb "$tool" project new @OUT@
check_rewrites project-convert ked "$tool" project convert "$work/new.keb" @OUT@
check_rewrites project-load ked "$tool" project load "$work/new.ked" --write @OUT@
# Only its writer opens the new project file, and the copy kept as OUT.bak, until each is given the
# old file's owner and mode.
check_private_while_paused project-convert ked "$tool" project convert "$work/new.keb" @OUT@

[ $fail -eq 0 ] && echo "kestool project: all checks passed"
exit $fail
