#!/usr/bin/env bash
# Whole-program checks of kestool dump: the developer console's listings of a small test game,
# read as project XML, in the binary form and from a container; an empty game; refused input.
set -u
tool=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
say_fail() { echo "FAIL: $*"; fail=1; }
# expect_lines WANT-FILE command...: exit 0 and exactly the wanted standard output.
expect_lines() {
  local want=$1; shift
  "$@" >"$work/out" 2>"$work/err"
  local rc=$?
  if [ "$rc" -ne 0 ]; then
    say_fail "$* -> rc=$rc, stderr: $(cat "$work/err")"
  elif ! cmp -s "$want" "$work/out"; then
    say_fail "$*:"; diff "$want" "$work/out"
  fi
}
expect_refused() {  # expect_refused "stderr text" command...
  local want=$1; shift
  local out rc
  out=$("$@" 2>"$work/err"); rc=$?
  if [ "$rc" -ne 1 ] || [[ "$(cat "$work/err")" != *"$want"* ]] || [ -n "$out" ]; then
    say_fail "$* -> rc=$rc, stderr '$(cat "$work/err")' (want exit 1 and '$want')"
  fi
}

game=$data/dumpgame.ked
cd "$work"

cat >scenes.want <<'TEXT'
All Scenes:
Scene: "Main menu" (Id: 1), Menu, Brightness: 100%
Background Music: , Volume: 100, Balance: 0

Scene: "Pier" (Id: 0), Playable Scene, Brightness: 100%
Background Music: music/pier.ogg, Volume: 80, Balance: -20

Scene: "Pier" (Id: 2), Playable Scene, Brightness: 100%
Background Music: music/night pier.ogg, Volume: 35, Balance: 100

TEXT
cat >characters.want <<'TEXT'
All Characters:
Character: "Gull" (Id: 1), Current Scene: "" (Id: -1)
Active: True, Visibility: 100%

Character: "Skipper" (Id: 0), Current Scene: "" (Id: -1)
Active: True, Visibility: 100%

TEXT
cat >conditions.want <<'TEXT'
All Conditions:
Condition: "Can leave" (Id: 2), Value: False
Condition: "Door open" (Id: 0), Value: True
Condition: "Lamp lit" (Id: 1), Value: False
TEXT
cat >values.want <<'TEXT'
All Values:
Value: "Coins" (Id: 1), Value: -12
Value: "Days" (Id: 2), Value: 2147483647
Value: "Münzen" (Id: 0), Value: 7
TEXT

for table in scenes characters conditions values; do
  expect_lines $table.want "$tool" dump $table "$game"
done

# The same game in the binary form and inside a scrambled container.
"$tool" project convert "$game" game.keb >/dev/null 2>&1 || say_fail "cannot convert the test game"
"$tool" container pack game.kes --password "s3cret" 0x12:"$game" >/dev/null 2>&1 || say_fail "cannot pack the test game"
for table in scenes characters conditions values; do
  expect_lines $table.want "$tool" dump $table game.keb
  expect_lines $table.want "$tool" dump $table game.kes --password "s3cret"
done

# A fresh game has none of these.
"$tool" project new empty.ked >/dev/null 2>&1 || say_fail "cannot write an empty game"
printf 'This Game Has No Scenes\n' >empty.want
expect_lines empty.want "$tool" dump scenes empty.ked
printf 'This Game Has No Characters\n' >empty.want
expect_lines empty.want "$tool" dump characters empty.ked
printf 'This Game Has No Conditions\n' >empty.want
expect_lines empty.want "$tool" dump conditions empty.ked
printf 'This Game Has No Values\n' >empty.want
expect_lines empty.want "$tool" dump values empty.ked

# Refused input exits 1 with the reason and prints nothing.
expect_refused "cannot open" "$tool" dump scenes missing.ked
expect_refused "usage: kestool dump values" "$tool" dump values
expect_refused "usage: kestool dump scenes" "$tool" dump scenes "$game" extra
expect_refused "is not a readable game data container" "$tool" dump values game.kes --password "wrong"
printf 'not a project' >junk.ked
expect_refused "cannot read the project" "$tool" dump conditions junk.ked

[ $fail -eq 0 ] && echo "kestool dump: all checks passed"
exit $fail
