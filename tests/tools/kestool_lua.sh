#!/usr/bin/env bash
# Whole-program checks of kestool lua: a script runs in the Lua state of a game loaded as the
# player loads it, reaches the game's objects, tables, paths and commands, and sets the exit status.
set -u
tool=$1
game=$2
box=$(mktemp -d)
trap 'rm -rf "$box"' EXIT
export HOME=$box/home XDG_DATA_HOME=$box/data XDG_CONFIG_HOME=$box/config XDG_CACHE_HOME=$box/cache
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
cd "$box"
fail=0
say_fail() { echo "FAIL: $*"; fail=1; }
script() { cat >"$box/$1"; }
expect() {  # expect STATUS "stdout" "stderr part" SCRIPT
  local want_rc=$1 want_out=$2 want_err=$3 file=$4 out rc err
  out=$("$tool" lua "$game" "$box/$file" 2>"$box/err"); rc=$?
  err=$(cat "$box/err")
  if [ "$rc" -ne "$want_rc" ] || [ "$out" != "$want_out" ] || [[ "$err" != *"$want_err"* ]]; then
    say_fail "$file -> rc=$rc (want $want_rc), out '$out' (want '$want_out'), stderr '$err' (want '$want_err')"
  fi
}

# The game's objects, tables and paths.
script objects.lua <<'LUA'
local harbour = Scenes.Harbour
io.write(tostring(harbour), "|", tostring(Characters[1]), "|", Characters.__len, "|", #Characters, "\n")
io.write(tostring(game.GameCurrentScene), "|", tostring(getObject("Game.GameCurrentScene")), "\n")
io.write(tostring(getObject("(0,0)")), "|", tostring(getObject("Scenes[Nowhere]", false)), "\n")
io.write(tostring(Scenes.Nowhere:isEmpty()), "|", tostring(Characters[2]), "|", tostring(Characters[3]), "|",
  tostring(Characters[4]), "\n")
local hero = Characters.Wren
hero.Position = {x = 123.9, y = 45}
io.write(hero.Position.x, ",", hero.CharacterPosition.y, "|", hero:info()._Type, "\n")
hero.Nope = 1
LUA
expect 0 $'Harbour (4,0)|Wren (0,0)|3|0\nHarbour (4,0)|Harbour (4,0)\nWren (0,0)|---Empty---\ntrue|Odo (0,1)|Fishing boat (0,2)|nil\n123,45|Character' \
  'Unknown data-field "Nope".' objects.lua

# Commands: getTime with flags, and the errors of wrong calls.
script commands.lua <<'LUA'
local t = getTime({flags = 1, r = true})
local ok, err = pcall(getTime, {reset = true})
io.write(type(t), "|", tostring(ok), "|", err, "\n")
ok, err = pcall(getObject)
io.write(tostring(ok), "|", err, "\n")
LUA
expect 0 $'number|false|Invalid syntax for command getTime\nfalse|Invalid syntax for command getObject' \
  'Command has more arguments than defined in command syntax.' commands.lua
"$tool" lua "$game" "$box/commands.lua" 2>&1 >/dev/null | grep -q 'Command has too few arguments.' ||
  say_fail "getObject() does not log 'Command has too few arguments.'"

# setValue raises its errors into the script.
script setvalue.lua <<'LUA'
local ok, err = pcall(function() Characters.Wren:setValue("x", 1) end)
io.write(tostring(ok), "|", err:match("call to setValue.*number%.") or err, "\n")
LUA
expect 0 'false|call to setValue on object Wren (eCharacters,0) failed, first argument is not a number.' '' setvalue.lua

# The player's commands: volumes on the silent sound system, sounds that never start, refused
# arguments, an empty action, a tween kept for a frame that never comes.
script player.lua <<'LUA'
setVolume(eMovieVolume, 80)
io.write(getVolume(eMovieVolume), "|", getVolume(eMusicVolume), "|", select('#', setVolume(eMusicVolume, 30)), "\n")
io.write(startSound('kespath:sounds/none.ogg'), "|", getSoundProperty(-1, "playing"), "|", tostring(stopSound(3)), "\n")
local ok, err = pcall(getVolume, 7)
io.write(tostring(ok), "|", err, "|", select(2, pcall(setVolume, eSoundVolume, 101)), "\n")
io.write(tostring(startAction(emptyObject):isEmpty()), "|", select('#', startTween("q", 0, 1, 100, easeLinearInOut)), "\n")
LUA
expect 0 $'80|100|0\n-1|-1|false\nfalse|Failed to execute command getVolume|Failed to execute command setVolume\ntrue|0' \
  'Invalid volume 101. Volume must be between 0 and 100.' player.lua

# The exit status is the script's.
printf 'return 7\n' >seven.lua
expect 7 '' '' seven.lua
printf 'return false\n' >false.lua
expect 1 '' '' false.lua
printf 'return true\n' >true.lua
expect 0 '' '' true.lua
printf 'local t = nil\nreturn t.field\n' >broken.lua
expect 1 '' 'script failed:' broken.lua
"$tool" lua "$game" "$box/broken.lua" 2>&1 | grep -q 'stack traceback' || say_fail "a failed script shows no traceback"
printf 'return = 1\n' >syntax.lua
expect 1 '' "unexpected symbol near '='" syntax.lua
expect 1 '' 'cannot open' missing.lua
out=$("$tool" lua "$box/nogame.kes" "$box/true.lua" 2>&1); rc=$?
[ "$rc" -eq 1 ] && [[ "$out" == *"cannot load the game"* ]] || say_fail "missing game -> rc=$rc, '$out'"
out=$("$tool" lua "$game" 2>&1); rc=$?
[ "$rc" -eq 1 ] && [[ "$out" == *"usage: kestool lua GAME SCRIPT.lua"* ]] || say_fail "usage -> rc=$rc, '$out'"

exit $fail
