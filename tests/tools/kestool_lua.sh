#!/usr/bin/env bash
# Whole-program checks of kestool lua: a script runs in the game's own Lua state after its start
# scripts, as the player loads it, reaches the game's objects, tables, paths and every command the
# player registers, shows what print writes on standard output, and sets the exit status.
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
# Runs a script: its standard output in $box/raw, without the load's messages (up to the game
# control's "Scripts loaded" line, which follows the start scripts) in $box/out, stderr in $box/err.
run_lua() {
  "$tool" lua "$game" "$box/$1" >"$box/raw" 2>"$box/err"
  local rc=$?
  sed '1,/^Scripts loaded\. Needed time: [0-9]* ms$/d' "$box/raw" >"$box/out"
  return $rc
}
expect() {  # expect STATUS "stdout" "stderr part" SCRIPT
  local want_rc=$1 want_out=$2 want_err=$3 file=$4 out rc err
  run_lua "$file"; rc=$?
  out=$(cat "$box/out")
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

# What print writes shows on standard output, in its place among what the script writes; the
# script runs in the game's own state after the start scripts, whose print shows before it and
# whose globals it sees; the game object has no name; the commands the game control registers are
# there.
script print.lua <<'LUA'
print("first", 1, nil, true)
io.write("between\n")
print(tostring(game), type(wrenHasSeen))
local square = {{x = 0, y = 0}, {x = 10, y = 0}, {x = 10, y = 10}, {x = 0, y = 10}}
print(isPointInsidePolygon({x = 5, y = 5}, square), isPointInsidePolygon({x = 10, y = 5}, square),
  getProperty("platform"))
LUA
expect 0 $'first\t1\tnil\ttrue\nbetween\n (-1,1)\ttable\ntrue\tfalse\twin' '' print.lua
grep -q 'first' "$box/err" && say_fail "print.lua: what print writes shows on standard error too"
started=$(grep -n -x 'Demo: start script ran' "$box/raw" | cut -d: -f1)
first=$(grep -n -x $'first\t1\tnil\ttrue' "$box/raw" | cut -d: -f1)
[ -n "$started" ] && [ -n "$first" ] && [ "$started" -lt "$first" ] ||
  say_fail "the start script's print does not show before the script's: $(cat "$box/raw")"

# Every command the player registers is there; those that need a window or a device answer as the
# player does without one.
script control.lua <<'LUA'
local missing = {}
for _, name in ipairs({"createEvent", "registerEventHandler", "unregisterEventHandler", "registerHookFunction",
    "createScreenshot", "getCursorPos", "setCursorPos", "getWindowBrightness", "setWindowBrightness", "getWindowMode",
    "toggleWindowMode", "setWindowSize", "setWindowTitle", "getProperty", "isPointInsidePolygon", "replaceGame",
    "startDefaultBrowser", "createHapticEffectCondition", "createHapticEffectConstant",
    "createHapticEffectLeftRight", "createHapticEffectPeriodic", "createHapticEffectRamp", "startHapticEffect",
    "startHapticRumble", "stopHapticEffect", "stopHapticRumble", "getGameClientAchievement",
    "setGameClientStat"}) do
  if type(_G[name]) ~= "function" then missing[#missing + 1] = name end
end
io.write(#missing, "|", table.concat(missing, ","), "\n")
io.write(getWindowBrightness(), "|", tostring(getWindowMode()), "|", tostring(createEvent("eEvtMouseWheelUp")), "|",
  tostring(startHapticRumble(50, 500)), "|", createHapticEffectLeftRight("leftright", 5000, 0x3000, 0xFFFF), "|",
  tostring(getGameClientAchievement("ACH")), "\n")
setWindowTitle("kestool")
setWindowSize({x = 640, y = 480})
toggleWindowMode()
setCursorPos({x = 1, y = 2})
local p = getCursorPos()
createScreenshot("shot.png")
io.write(p.x, ",", p.y, "|", tostring(io.open("shot.png") ~= nil), "|", select(2, pcall(replaceGame, "none.kes")), "\n")
LUA
expect 0 $'0|\n100|false|false|false|-1|false\n0,0|false|Failed to execute command replaceGame' \
  "Event can't be pushed" control.lua
grep -q 'Creating screenshot failed.' "$box/err" || say_fail "control.lua: no 'Creating screenshot failed.'"

# startAnimation starts as the player does: an outfit's walking animation, which the character on
# the current scene has preloaded, and an object's animation are both marked as started by the
# user; an animation that runs already is not started again.
script animations.lua <<'LUA'
local walk = startAnimation(Animations['Wren walk 90'])
local gulls = startAnimation(Animations['Gulls flying'])
io.write(tostring(walk.AnimationPreloaded), "|", tostring(walk.AnimationActive), "|",
  tostring(walk.AnimationStartedByUser), "|", tostring(gulls.AnimationPreloaded), "|",
  tostring(gulls.AnimationStartedByUser), "|", tostring(startAnimation(Animations['Gulls flying']):isEmpty()), "\n")
LUA
expect 0 'true|true|true|false|true|true' '' animations.lua

# The exit status is the script's.
printf 'return 7\n' >seven.lua
expect 7 '' '' seven.lua
printf 'return false\n' >false.lua
expect 1 '' '' false.lua
printf 'return true\n' >true.lua
expect 0 '' '' true.lua
printf 'local t = nil\nreturn t.field\n' >broken.lua
expect 1 '' 'script failed:' broken.lua
"$tool" lua "$game" "$box/broken.lua" 2>&1 >/dev/null | grep -q 'stack traceback' || say_fail "a failed script shows no traceback"
printf 'return = 1\n' >syntax.lua
expect 1 '' "unexpected symbol near '='" syntax.lua
expect 1 '' 'cannot open' missing.lua
out=$("$tool" lua "$box/nogame.kes" "$box/true.lua" 2>&1); rc=$?
[ "$rc" -eq 1 ] && [[ "$out" == *"cannot load the game"* ]] || say_fail "missing game -> rc=$rc, '$out'"
out=$("$tool" lua "$game" 2>&1); rc=$?
[ "$rc" -eq 1 ] && [[ "$out" == *"usage: kestool lua GAME SCRIPT.lua"* ]] || say_fail "usage -> rc=$rc, '$out'"

exit $fail
