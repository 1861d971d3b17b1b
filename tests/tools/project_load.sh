#!/usr/bin/env bash
# Whole-program checks of kestool project load: a container game of version 178 made with
# kestool container pack, old projects that upgrade and are written as version 178 (which then
# load without any step), an unknown element that the completing read passes over, and refused
# input.
set -u
tool=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
say_fail() { echo "FAIL: $*"; fail=1; }
expect_out() {  # expect_out "expected stdout" command...
  local want=$1; shift
  local got rc
  got=$("$@" 2>"$work/err"); rc=$?
  if [ "$rc" -ne 0 ] || [ "$got" != "$want" ]; then
    say_fail "$* -> rc=$rc, got '$got', want '$want', stderr: $(cat "$work/err")"
  fi
}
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
# A container game of version 178: the project data is the container's last entry.
"$tool" project new project.ked >/dev/null 2>&1 || say_fail "project new"
printf 'readme' >readme.txt
"$tool" container pack game.kes 0:readme.txt 0x12:project.ked >/dev/null 2>&1 || say_fail "container pack"
expect_out $'version 178 -> 178\nobjects 7' "$tool" project load game.kes
expect_out $'version 178 -> 178\nobjects 7' "$tool" project load project.ked

# Old projects upgrade; the written project is of version 178 and loads again without a step.
for form in ked keb; do
  expect_out $'version 99 -> 178\nobjects 22' "$tool" project load "$data/v99.$form" --write "upgraded-$form.ked"
  grep -q 'version="178"' "upgraded-$form.ked" || say_fail "upgraded-$form.ked is not of version 178"
  expect_out $'version 178 -> 178\nobjects 22' "$tool" project load "upgraded-$form.ked"
  expect_out $'version 178 -> 178\nobjects 22' "$tool" project load "upgraded-$form.ked" --write "again-$form.ked"
  cmp -s "upgraded-$form.ked" "again-$form.ked" || say_fail "loading upgraded-$form.ked changed it"
done
cmp -s upgraded-ked.ked upgraded-keb.ked || say_fail "the XML and the binary version-99 fixtures upgrade differently"
# The same from another working folder, with a relative path and a binary output.
mkdir sub && (cd sub && expect_out $'version 99 -> 178\nobjects 22' "$tool" project load "$data/v99.ked" --write out.keb)
[ "$(head -c 4 sub/out.keb)" = "KBIN" ] || say_fail "sub/out.keb is not the binary form"

# An unknown element inside an object: the completion logs it and reads the rest of the game,
# which then is the project without it. Inside the game object, which the pre-load reads, it is
# refused.
with_bogus() {  # with_bogus OPENING_TAG IN OUT: a <BogusElement/> after the first element opening so
  awk -v tag="$1" 'index($0, tag) && !done {print; print "\t\t\t<BogusElement/>"; done=1; next} {print}' "$2" >"$3"
}
with_bogus '<InterfaceClass name=' project.ked bogus.ked
grep -q '<BogusElement/>' bogus.ked || say_fail "bogus.ked has no unknown element"
expect_out $'version 178 -> 178\nobjects 7' "$tool" project load bogus.ked --write bogus-read.ked
grep -q 'Found unknown tag: BogusElement\.' "$work/err" || say_fail "the unknown element is not logged: $(cat "$work/err")"
grep -q 'Failed to load' "$work/err" && say_fail "the completion failed: $(cat "$work/err")"
"$tool" project load project.ked --write project-read.ked >/dev/null 2>&1 || say_fail "project load --write"
cmp -s bogus-read.ked project-read.ked || say_fail "bogus.ked did not load as the project without the unknown element"
with_bogus '<Game name=' project.ked bogus-game.ked
expect_refused "cannot read the project data" "$tool" project load bogus-game.ked

# Refusals.
expect_refused "only games in Version >= 99 are supported" "$tool" project load "$data/v98.ked"
expect_refused "cannot open" "$tool" project load missing.ked
expect_refused "usage" "$tool" project load
expect_refused "usage" "$tool" project load project.ked --write
printf 'not a project' >junk.ked
expect_refused "cannot read the project data" "$tool" project load junk.ked

[ $fail -eq 0 ] && echo "kestool project load: all checks passed"
exit $fail
