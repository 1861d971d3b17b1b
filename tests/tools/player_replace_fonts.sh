#!/usr/bin/env bash
# Whole-program check that replacing the game releases the old game's fonts and takes the new
# game's hold time. Three small games made here lie beside a copy of the player (the folder
# replaceGame takes its files from), each with one TrueType font of its own colour and a hold time
# of its own: first.ked (red, 0 ms) replaces itself with second.ked (green, 500 ms) on the key r,
# second.ked replaces itself with third.ked (green, -1 ms) on r. After two replacements the player
# holds one font, as each game has (the "Fonts loaded" lines of the log count what the font
# manager holds), and the developer console, opened with Tab, writes in the running game's green,
# not in the first game's red. A tap (press and release in one pass) in each game is a hold where
# its hold time is 0 or less, else a release.
# Arguments: the player and a TrueType font file.
set -u
player=$(realpath "$1")
font=$(realpath "$2")
here=$(dirname "$0")
. "$here/player_run.sh"
work=$(mktemp -d)
trap 'kes_player_cleanup; rm -rf "$work"' EXIT
fail=0
export KES_MESSAGEBOX_TO_LOG=1 ALSOFT_DRIVERS=null
# Mesa's driver leaks what LeakSanitizer cannot name once it is unloaded.
export ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:abort_on_error=0

mkdir -p "$work/bin" "$work/home" "$work/data" "$work/config" "$work/work"
# The program's folder is the copy's (a hard link where the file system allows it).
ln "$player" "$work/bin/kestrune-player" 2>/dev/null || cp "$player" "$work/bin/kestrune-player"
cp "$font" "$work/bin/Sans.ttf"

# make_game FILE NAME COLOUR NEXT HOLD: a game whose font has the colour (0xBBGGRR), whose key r
# replaces it with the game NEXT (none: r does nothing) and whose hold time is HOLD ms.
make_game() {
  local next_line=""
  [ "$4" != none ] && next_line="  if kind == eEvtKeyDown and name == 'R' then replaceGame('$4') end"
  cat >"$work/bin/$1" <<GAME
<?xml version="1.0" encoding="UTF-8"?>
<KestruneAdventure projectType="0" revision="1" version="178">
	<Game name="Game" id="1" order="0" lastModified="0" GameCompanyName="Kestrune" GameGameName="Font Test" GameHoldTime="$5">
		<GameSceneLinks>
			<Link parentLink="T" id="0" tableId="4"/>
		</GameSceneLinks>
		<GameScriptLinks>
			<Link parentLink="T" id="0" tableId="30"/>
		</GameScriptLinks>
		<GameCharacterLinks>
			<Link parentLink="T" id="0" tableId="0"/>
		</GameCharacterLinks>
		<GameFontLinks>
			<Link parentLink="T" id="0" tableId="3"/>
		</GameFontLinks>
		<GameFirstScene id="0" tableId="4"/>
		<GameWindowResolution x="640" y="480"/>
		<GameFirstCharacter id="0" tableId="0"/>
	</Game>
	<Characters newId="1" versionedId="1" tableId="0">
		<Character name="Tester" id="0" order="0" lastModified="0">
		</Character>
	</Characters>
	<Fonts newId="1" versionedId="1" tableId="3">
		<Font name="$2" id="0" order="0" lastModified="0" FontTrueTypeFont="T" FontTrueTypeFontPath="Sans.ttf" FontSize="20.000000" FontColor="$3" FontBorder="F" FontShadow="F" FontLetterSpacing="0" VerticalLetterSpacing="2">
		</Font>
	</Fonts>
	<Scenes newId="1" versionedId="1" tableId="4">
		<Scene name="Room" id="0" order="0" lastModified="0">
		</Scene>
	</Scenes>
	<Scripts newId="1" versionedId="1" tableId="30">
		<Script name="Start" id="0" order="0" lastModified="0" ScriptType="1" ScriptScript="function onFontKey(kind, name, code, modifiers)
$next_line
  return false
end
registerEventHandler('keyEvent', 'onFontKey')
taps = {[eEvtMouseLeftButtonUp] = 'release', [eEvtMouseLeftButtonHold] = 'hold'}
function onFontTap(code, pos) print('Font game tap: ' .. taps[code]) end
registerEventHandler('mouseEvent', 'onFontTap', {eEvtMouseLeftButtonUp, eEvtMouseLeftButtonHold})
print('Font game: $2 started')"/>
	</Scripts>
</KestruneAdventure>
GAME
}
make_game first.ked Red 255 second.ked 0
make_game second.ked Green 65280 third.ked 500
make_game third.ked Green 65280 none -1

# The taps lie 40 passes (800 ms) apart: none is a double click.
printf '%s\n' "0 move 320 400" "2 tap 320 400" "3 key r" "42 tap 320 400" "43 key r" "82 tap 320 400" \
  "83 key Tab" "84 text PRINT SCENES" "85 key Return" "90 dump $work/console.ppm" "91 quit" >"$work/script.txt"
(
  export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
  cd "$work/work" || exit 1
  KES_TEST_FRAME_MS=20 KES_TEST_SEED=3 KES_TEST_SCRIPT=$work/script.txt \
    player_run "$work/bin/kestrune-player" -w -nv "$work/bin/first.ked" >"$work/out.txt" 2>"$work/err.txt"
)
rc=$?
log="$work/data/Kestrune/Font Test/messages.log"
check "the run ends by its script's quit with exit 0 (got $rc)" test "$rc" -eq 0
check "no error logged" lacks 'Error' "$log"
started=$(sed -n 's/.*Message: Font game: \(.*\) started (kesLua\.cpp.*/\1/p' "$log" | tr '\n' ' ')
check "the first game replaced itself twice (got '$started')" test "$started" = "Red Green Green "
taps=$(sed -n 's/.*Message: Font game tap: \([a-z]*\) (kesLua\.cpp.*/\1/p' "$log" | tr '\n' ' ')
check "each game's taps are judged by its own hold time: hold at 0, release at 500, hold at -1 (got '$taps')" \
  test "$taps" = "hold release hold "
loaded=$(sed -n 's/.*Message: Fonts loaded: \([0-9]*\) of the game, \([0-9]*\) held .*/\1:\2/p' "$log" | tr '\n' ' ')
check "each game's fonts replace the old ones: one font held after every load (got '$loaded')" \
  test "$loaded" = "1:1 1:1 1:1 "
check "the console's frame was dumped" test -s "$work/console.ppm"
# The console's output band lies at the top of the window; its text is the font's colour.
read -r green _ < <(python3 "$here/ppm_probe.py" match "$work/console.ppm" 0 0 640 300 0,255,0,60)
read -r red _ < <(python3 "$here/ppm_probe.py" match "$work/console.ppm" 0 0 640 300 255,0,0,60)
check "the console writes in the running game's green ($green pixels)" test "${green:-0}" -ge 20
check "the console does not write in the first game's red ($red pixels)" test "${red:-1}" -eq 0

[ $fail -eq 0 ] && echo "player replace fonts: all checks passed"
exit $fail
