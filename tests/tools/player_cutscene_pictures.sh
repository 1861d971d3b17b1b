#!/usr/bin/env bash
# Whole-program check of a cut-scene's pictures on a busy machine: a small game of 640 x 360 plays
# the demo's ending clip (made by the demo's own make_ending.sh) ten times over in one scripted
# run (40 ms a pass, the clip's own rate, so that each pass of a cut-scene presents the clip's next
# picture): its mainLoop handler starts an action of ten "play video" parts, and the script dumps
# the first 12 passes of each play (the fade-in) and then skips it with Escape. While the player
# runs, every core is kept busy and the picture decoder pauses at random after each band of a
# picture it draws (KES_TEST_MOVIE_BAND_PAUSE_US), so that pictures decoded on several threads at
# once would meet at other moments in every play. Each dump, the N-th pass of its play, must equal
# ffmpeg's own decode of the clip's N-th picture (on one thread, into 24-bit RGB) byte for byte.
# Arguments: the player and the demo's make_ending.sh.
set -u
player=$(realpath "$1")
make_ending=$(realpath "$2")
. "$(dirname "$0")/player_run.sh"
work=$(mktemp -d)
busy=()
cleanup() {
  local p
  for p in "${busy[@]}"; do kill "$p" 2>/dev/null; done
  kes_player_cleanup
  [ -n "${KES_KEEP_BOX:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT
fail=0
export KES_MESSAGEBOX_TO_LOG=1 ALSOFT_DRIVERS=null
# Mesa's driver leaks what LeakSanitizer cannot name once it is unloaded.
export ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:abort_on_error=0

plays=10
pictures=12
bash "$make_ending" "$work" || { echo "FAIL: make_ending.sh made the clip"; exit 1; }
# ffmpeg's pictures: ref01.ppm is the clip's first picture.
ffmpeg -hide_banner -loglevel error -nostdin -threads 1 -i "$work/ending.mkv" -frames:v "$pictures" \
  -pix_fmt rgb24 "$work/ref%02d.ppm" || { echo "FAIL: ffmpeg decoded the clip"; exit 1; }

parts=""
links=""
for i in $(seq 0 $((plays - 1))); do
  links="$links
				<Link parentLink=\"T\" id=\"$i\" tableId=\"8\"/>"
  parts="$parts
		<ActionPart name=\"Unnamed\" id=\"$i\" order=\"$i\" lastModified=\"0\" ActionPartCommand=\"66\" ActionPartPath=\"$work/ending.mkv\" ActionPartInt=\"0\" ActionPartAltInt=\"1\" ActionPartAltInt2=\"0\"/>"
done
cat >"$work/game.ked" <<KED
<?xml version="1.0" encoding="UTF-8"?>
<KestruneAdventure projectType="0" revision="1" version="178">
	<Game name="Game" id="1" order="0" lastModified="0" GameCompanyName="Kestrune" GameGameName="Cut-scene Test">
		<GameSceneLinks>
			<Link parentLink="T" id="0" tableId="4"/>
		</GameSceneLinks>
		<GameScriptLinks>
			<Link parentLink="T" id="0" tableId="30"/>
		</GameScriptLinks>
		<GameCharacterLinks>
			<Link parentLink="T" id="0" tableId="0"/>
		</GameCharacterLinks>
		<GameFirstScene id="0" tableId="4"/>
		<GameWindowResolution x="640" y="360"/>
		<GameFirstCharacter id="0" tableId="0"/>
		<GameActions>
			<Link parentLink="T" id="0" tableId="7"/>
		</GameActions>
	</Game>
	<Characters newId="1" versionedId="1" tableId="0">
		<Character name="Tester" id="0" order="0" lastModified="0">
		</Character>
	</Characters>
	<Scenes newId="1" versionedId="1" tableId="4">
		<Scene name="Room" id="0" order="0" lastModified="0">
		</Scene>
	</Scenes>
	<Actions newId="1" versionedId="1" tableId="7">
		<Action name="Cut-scenes" id="0" order="0" lastModified="0" ActionExecutionType="17">
			<ActionActionParts>$links
			</ActionActionParts>
		</Action>
	</Actions>
	<ActionParts newId="$plays" versionedId="$plays" tableId="8">$parts
	</ActionParts>
	<Scripts newId="1" versionedId="1" tableId="30">
		<Script name="Start" id="0" order="0" lastModified="0" ScriptType="1" ScriptScript="frames = 0
function onFrame()
  frames = frames + 1
  if frames == 5 then startAction(Actions['Cut-scenes']) end
end
registerEventHandler('mainLoop', 'onFrame')"/>
	</Scripts>
</KestruneAdventure>
KED

# The passes from which the plays take the main loop: the mainLoop handler starts the action at
# its fifth call (pass 4), its first part runs in the next pass's update, and the first cut-scene
# takes the passes from pass 6 on; Escape in a play's 13th pass ends it there, the next part runs
# in the pass after, and the next cut-scene takes the passes from the pass after that.
starts=()
for i in $(seq 0 $((plays - 1))); do starts+=($((6 + i * (pictures + 2)))); done
{
  for s in "${starts[@]}"; do
    for k in $(seq 1 "$pictures"); do echo "$((s + k - 1)) dump $work/play$s-$k.ppm"; done
    echo "$((s + pictures)) key Escape down"
  done
  echo "$((${starts[-1]} + pictures + 2)) quit"
} >"$work/script.txt"

for i in $(seq "$(nproc)"); do
  timeout 600 sh -c 'while :; do :; done' &
  busy+=($!)
done
mkdir -p "$work/home" "$work/data" "$work/config" "$work/work"
(
  export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
  cd "$work/work" || exit 1
  KES_TEST_MOVIE_BAND_PAUSE_US=2000 KES_TEST_FRAME_MS=40 KES_TEST_SEED=3 KES_TEST_SCRIPT=$work/script.txt \
    player_run "$player" -w "$work/game.ked" >"$work/out.txt" 2>"$work/err.txt"
)
rc=$?
for p in "${busy[@]}"; do kill "$p" 2>/dev/null; done
busy=()
log="$work/data/Kestrune/Cut-scene Test/messages.log"
check "the run ended by its script's quit with exit 0 (got $rc)" test "$rc" -eq 0
[ "$rc" -eq 0 ] || tail -n 20 "$work/err.txt"
check "no error logged" lacks 'Error' "$log"
check "the decoder's band pause is on" grep -q 'Test hook: the picture decoder pauses up to 2000 microseconds' "$log"
got=$(sed -n 's/.*Test hook: from pass \([0-9]*\): a cut-scene video takes the pass.*/\1/p' "$log" | tr '\n' ' ')
check "the plays take the passes from ${starts[*]} on (got $got)" test "$got" = "${starts[*]} "
closed=$(grep -c "ending\.mkv' closed: $pictures pictures presented, 0 dropped early, 0 dropped late" "$log")
check "each play presents $pictures pictures and drops none ($closed of $plays do)" test "$closed" -eq "$plays"

for s in "${starts[@]}"; do
  wrong=""
  for k in $(seq 1 "$pictures"); do
    dump=$work/play$s-$k.ppm
    if [ ! -s "$dump" ]; then
      wrong="$wrong $k:missing"
      continue
    fi
    # Both are binary PPMs of the same header: equal files are equal pictures.
    ref=$(printf '%s/ref%02d.ppm' "$work" "$k")
    cmp -s "$dump" "$ref" || wrong="$wrong $k:$(cmp -l "$dump" "$ref" 2>/dev/null | wc -l)"
  done
  check "the play from pass $s presents the clip's first $pictures pictures as ffmpeg decodes them (pictures that differ, with their bytes that do:${wrong:- none})" \
    test -z "$wrong"
done

[ $fail -eq 0 ] && echo "player cut-scene pictures: all checks passed"
exit $fail
