#!/usr/bin/env bash
# Whole-program checks of kestool's project commands: a fresh project in both forms, conversions
# that give the same bytes back, statistics, container input, the locale, and refused input.
set -u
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

[ $fail -eq 0 ] && echo "kestool project: all checks passed"
exit $fail
