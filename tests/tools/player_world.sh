#!/usr/bin/env bash
# Whole-program checks of the running world with small test games that this script writes itself
# (project file, pictures, a clip made by ffmpeg), each run in its own HOME and XDG folders under
# a frame clock and a test script:
#   hint     an object with matrix id 1 shows its hint animation where the scripts' scene matrix
#            puts it, once: a translation and a scale with a translation, read from a frame dump
#   tween    a tween that the start script starts counts its first step from its start: the
#            mainLoop handler reads 0, 0.17, 0.34 at its first three calls (17 ms a frame)
#   window   the focus regained and the window hidden while a cut-scene plays hold after it: the
#            main loop's pacing (logged by the frame clock's hook) shows passes with the focus and
#            no sleep of 50 ms, and a hidden window's passes that neither update nor paint
#   language an if-language part whose language link is empty compares the empty reference: true
#            in a game without languages (no text language is set), false in one with a language
#   resources the scripts' localResourcesDir: the game's folder for a game played from its project
#            file (with -uld false too), the program's folder for a game packed in a container
#   holdtime a key handler that changes GameHoldTime changes the hold of a click in the same pass,
#            and a negative hold time makes every release a hold; a load takes the savegame's hold
#            time and speech language (GameSpeechLanguage), also one at start-up with -s
# Arguments: the player, the part (hint, tween, window, language, resources or holdtime) and kestool.
set -u
player=$(realpath "$1")
part=$2
tool=${3:+$(realpath "$3")}
probe=$(dirname "$(realpath "$0")")/ppm_probe.py
. "$(dirname "$0")/player_run.sh"
work=$(mktemp -d)
trap 'kes_player_cleanup; rm -rf "$work"' EXIT
fail=0
export KES_MESSAGEBOX_TO_LOG=1 ALSOFT_DRIVERS=null
# Mesa's driver leaks what LeakSanitizer cannot name once it is unloaded.
export ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:abort_on_error=0

# game NAME START_SCRIPT [TABLES] [SCENE_OBJECTS] [GAME_ACTIONS] [GAME_ATTRIBUTES] [GAME_FIELDS]:
# writes $work/NAME.ked, a game of one empty 640 x 480 scene and one character whose start script
# is START_SCRIPT (Lua written with single quotes), with more tables, the scene's object links, the
# game's action links, more attributes of the game object and more of its field elements.
game() {
  cat >"$work/$1.ked" <<KED
<?xml version="1.0" encoding="UTF-8"?>
<KestruneAdventure projectType="0" revision="1" version="178">
	<Game name="Game" id="1" order="0" lastModified="0" GameCompanyName="Kestrune" GameGameName="World Test" GamePictureCacheSize="40" ${6:-}>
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
		<GameWindowResolution x="640" y="480"/>
		<GameFirstCharacter id="0" tableId="0"/>${7:-}
		<GameActions>${5:-}
		</GameActions>
	</Game>
	<Characters newId="1" versionedId="1" tableId="0">
		<Character name="Tester" id="0" order="0" lastModified="0">
		</Character>
	</Characters>
	<Scenes newId="1" versionedId="1" tableId="4">
		<Scene name="Room" id="0" order="0" lastModified="0">
			<SceneObjects>${4:-}
			</SceneObjects>
		</Scene>
	</Scenes>${3:-}
	<Scripts newId="1" versionedId="1" tableId="30">
		<Script name="Start" id="0" order="0" lastModified="0" ScriptType="1" ScriptScript="$2"/>
	</Scripts>
</KestruneAdventure>
KED
}

# one_action NAME PART [PART_BODY]: the tables of one action NAME (table 7, id 0) of one part
# (table 8, id 0) whose attributes after the usual ones are PART, and whose elements, if any, are
# PART_BODY; to go into game's TABLES.
one_action() {
  local close="/>"
  [ -n "${3:-}" ] && close=">
			$3
		</ActionPart>"
  cat <<XML

	<Actions newId="1" versionedId="1" tableId="7">
		<Action name="$1" id="0" order="0" lastModified="0" ActionExecutionType="17">
			<ActionActionParts>
				<Link parentLink="T" id="0" tableId="8"/>
			</ActionActionParts>
		</Action>
	</Actions>
	<ActionParts newId="1" versionedId="1" tableId="8">
		<ActionPart name="Unnamed" id="0" order="0" lastModified="0" $2$close
	</ActionParts>
XML
}

# run NAME GAME LINES...: runs the game in a fresh sandbox under a test script of these lines, with
# a frame clock of 17 ms and the command line's options in player_options; the run must end by
# the script's quit with 0. The sandbox is $work/NAME.
player_options=()
run() {
  local name=$1 project=$2 box=$work/$1
  shift 2
  mkdir -p "$box/home" "$box/data" "$box/config" "$box/work"
  printf '%s\n' "$@" >"$box/script.txt"
  (
    export HOME=$box/home XDG_DATA_HOME=$box/data XDG_CONFIG_HOME=$box/config
    cd "$box/work" || exit 1
    KES_TEST_FRAME_MS=17 KES_TEST_SEED=3 KES_TEST_SCRIPT=$box/script.txt \
      player_run "$player" -w "${player_options[@]}" "$project" >"$box/out.txt" 2>"$box/err.txt"
  )
  local rc=$?
  check "$name: the run ended by its script's quit with exit 0 (got $rc)" test "$rc" -eq 0
  if [ "$rc" -ne 0 ]; then tail -n 20 "$box/err.txt"; fi
}
log_of() { echo "$work/$1/data/Kestrune/World Test/messages.log"; }

# png FILE W H R G B: a picture of about one colour, its blue varying by up to 15 in a diagonal
# pattern (the renderer would draw a picture of one colour as a filled rectangle).
png() {
  python3 - "$@" <<'PY'
import struct, sys, zlib
path, w, h, r, g, b = sys.argv[1], *map(int, sys.argv[2:])
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
rows = b''.join(b'\0' + b''.join(bytes((r, g, b + (x + y) % 16)) for x in range(w)) for y in range(h))
with open(path, 'wb') as f:
    f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))
PY
}

case $part in
hint)
  # The hint: 40 x 40 pixels of orange at (100, 80), shown at once by the start script's action.
  png "$work/hint.png" 40 40 230 120 24
  tables="
	<Objects newId=\"1\" versionedId=\"1\" tableId=\"6\">
		<Object name=\"Lamp\" id=\"0\" order=\"0\" lastModified=\"0\" ObjectScrollFactorX=\"100\" ObjectScrollFactorY=\"100\" ObjectMatrixId=\"1\">
			<ObjectAnimations>
				<Link parentLink=\"T\" id=\"0\" tableId=\"9\"/>
			</ObjectAnimations>
			<ObjectSnoopAnimation id=\"0\" tableId=\"9\"/>
			<ObjectSnoopAnimationPos x=\"100\" y=\"80\"/>
			<ObjectPosition x=\"100\" y=\"80\"/>
		</Object>
	</Objects>
	<Animations newId=\"1\" versionedId=\"1\" tableId=\"9\">
		<Animation name=\"Hint\" id=\"0\" order=\"0\" lastModified=\"0\" AnimationNumberOfLoops=\"0\" AnimationPause=\"100\">
			<AnimationSprites>
				<sprite name=\"\" pause=\"-1\" path=\"$work/hint.png\" Transparency=\"0\">
					<position x=\"0\" y=\"0\"/>
				</sprite>
			</AnimationSprites>
			<AnimationCenter x=\"0\" y=\"0\"/>
		</Animation>
	</Animations>$(one_action 'Show hints' 'ActionPartCommand="153" ActionPartInt="0" ActionPartAltInt="0" ActionPartAltInt2="0"')"
  objects='
				<Link parentLink="T" id="0" tableId="6"/>'
  actions='
			<Link parentLink="T" id="0" tableId="7"/>'
  # Cases: the scripts' matrix1 (nine numbers, columns m0..m2, m3..m5, m6..m8; empty: none) and
  # where the 40 x 40 hint then stands. The hint's centre (120, 100) goes through the matrix and the
  # hint is drawn around the point it reaches, at its own size.
  while read -r name matrix x y; do
    [ "$matrix" = - ] && matrix=
    game "$name" "graphics.matrix1 = {${matrix//_/, }}
startAction(Actions['Show hints'])
print('World test: hints shown')" "$tables" "$objects" "$actions"
    run "$name" "$work/$name.ked" "6 dump $work/$name.ppm" "7 quit"
    if [ ! -s "$work/$name.ppm" ]; then
      check "$name: a frame was dumped" false
      continue
    fi
    read -r n l t r b < <(python3 "$probe" match "$work/$name.ppm" 0 0 640 480 230,120,32,24)
    check "$name: the hint is 40 x 40 pixels at ($x, $y) (got $n pixels, box $l $t $r $b)" \
      test "$n $l $t $r $b" = "1600 $x $y $((x + 40)) $((y + 40))"
  done <<'CASES'
none - 100 80
translated 1_0_0_0_1_0_200_100_1 300 180
scaled 2_0_0_0_2_0_-100_-50_1 120 130
CASES
  ;;

tween)
  game tween "startTween('q', 0, 10, 1000, 17)
calls = 0
function onTweenFrame()
  calls = calls + 1
  if calls &lt;= 3 then print(string.format('World test: mainLoop call %d reads q = %.2f', calls, q)) end
end
registerEventHandler('mainLoop', 'onTweenFrame')"
  run tween "$work/tween.ked" "5 quit"
  log=$(log_of tween)
  got=$(grep -o 'World test: mainLoop call [0-9]* reads q = [0-9.]*' "$log" | tr '\n' ';')
  check "tween: q counts from the tween's start (got: $got)" test "$got" = \
    "World test: mainLoop call 1 reads q = 0.00;World test: mainLoop call 2 reads q = 0.17;World test: mainLoop call 3 reads q = 0.34;"
  ;;

window)
  # A 20-second clip of 5 pictures a second: the cut-scene lasts until the script's Escape.
  ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc=size=64x48:rate=5:duration=20 \
    -c:v mpeg4 -pix_fmt yuv420p "$work/clip.avi" || check "window: ffmpeg made the clip" false
  tables="$(one_action 'Cut-scene' "ActionPartCommand=\"66\" ActionPartPath=\"$work/clip.avi\" ActionPartInt=\"0\" ActionPartAltInt=\"1\" ActionPartAltInt2=\"0\"")"
  actions='
			<Link parentLink="T" id="0" tableId="7"/>'
  # The mainLoop handler starts the cut-scene's action at its fifth call (pass 4); the action's
  # part runs in the next pass's update, and the cut-scene takes the passes from pass 6 on.
  start="frames = 0
function onWindowFrame()
  frames = frames + 1
  if frames == 5 then startAction(Actions['Cut-scene']) end
end
registerEventHandler('mainLoop', 'onWindowFrame')"
  game window "$start" "$tables" "" "$actions"
  # pacing NAME: the main loop's pacing lines of that run, "PASS: WHAT" each.
  pacing() { sed -n 's/.*Test hook: from pass \([0-9]*\): \(.*\) (.*$/\1: \2/p' "$(log_of "$1")"; }
  # first_pass NAME TEXT: the pass from which the run's pacing first reads TEXT.
  first_pass() { pacing "$1" | grep -F -- "$2" | head -n 1 | cut -d: -f1; }
  video='a cut-scene video takes the pass'

  # The focus goes before the cut-scene and comes back while it plays (pass 7); Escape ends it.
  run focus "$work/window.ked" "2 window focus-lost" "7 window focus-gained" "10 key Escape down" "16 quit"
  echo "--- focus: pacing"; pacing focus
  check "focus: passes without the focus sleep 50 ms before the cut-scene" \
    test "$(first_pass focus 'painted without the focus, then a sleep of 50 ms')" = 2
  from=$(first_pass focus "$video")
  check "focus: the cut-scene plays from pass 6 (got ${from:-none})" test "${from:-0}" = 6
  after=$(pacing focus | awk -F: -v v="$video" '$1 > 6 && index($0, v) == 0 {print $1; exit}')
  check "focus: the cut-scene ends after the focus came back at pass 7 (ended at ${after:-never})" \
    test "${after:-0}" -gt 7
  check "focus: afterwards the passes have the focus and no 50 ms sleep" \
    test "$(pacing focus | awk -F: -v a="${after:-0}" '$1 >= a' | tr '\n' ';')" = \
    "$after: painted with the focus, then a sleep of 5 ms;"

  # The window is hidden while the cut-scene plays (pass 7) and shown again at pass 20.
  run hidden "$work/window.ked" "7 window hidden" "10 key Escape down" "20 window shown" "24 quit"
  echo "--- hidden: pacing"; pacing hidden
  check "hidden: the cut-scene plays from pass 6" test "$(first_pass hidden "$video")" = 6
  after=$(pacing hidden | awk -F: -v v="$video" '$1 > 6 && index($0, v) == 0 {print $1; exit}')
  check "hidden: the cut-scene ends after the window was hidden at pass 7 (ended at ${after:-never})" \
    test "${after:-0}" -gt 7
  check "hidden: afterwards the passes neither update nor paint until the window is shown at pass 20" \
    test "$(pacing hidden | awk -F: -v a="${after:-0}" '$1 >= a' | tr '\n' ';')" = \
    "$after: the window is hidden: no update, no painting, a wait for the next event;20: painted with the focus, then a sleep of 5 ms;"
  ;;

language)
  # The action: if language (92) without a link, each branch printing what it found.
  parts="
	<Actions newId=\"1\" versionedId=\"1\" tableId=\"7\">
		<Action name=\"If language\" id=\"0\" order=\"0\" lastModified=\"0\" ActionExecutionType=\"17\">
			<ActionActionParts>
				<Link parentLink=\"T\" id=\"0\" tableId=\"8\"/>
				<Link parentLink=\"T\" id=\"1\" tableId=\"8\"/>
				<Link parentLink=\"T\" id=\"2\" tableId=\"8\"/>
				<Link parentLink=\"T\" id=\"3\" tableId=\"8\"/>
				<Link parentLink=\"T\" id=\"4\" tableId=\"8\"/>
			</ActionActionParts>
		</Action>
	</Actions>
	<ActionParts newId=\"5\" versionedId=\"5\" tableId=\"8\">
		<ActionPart name=\"Unnamed\" id=\"0\" order=\"0\" lastModified=\"0\" ActionPartCommand=\"92\" ActionPartInt=\"0\" ActionPartAltInt=\"0\" ActionPartAltInt2=\"0\"/>
		<ActionPart name=\"Unnamed\" id=\"1\" order=\"1\" lastModified=\"0\" ActionPartCommand=\"138\" ActionPartInt=\"0\" ActionPartAltInt=\"0\" ActionPartAltInt2=\"0\" ActionPartString=\"print('World test: the empty language link is the current language')\"/>
		<ActionPart name=\"Unnamed\" id=\"2\" order=\"2\" lastModified=\"0\" ActionPartCommand=\"5\" ActionPartInt=\"0\" ActionPartAltInt=\"0\" ActionPartAltInt2=\"0\"/>
		<ActionPart name=\"Unnamed\" id=\"3\" order=\"3\" lastModified=\"0\" ActionPartCommand=\"138\" ActionPartInt=\"0\" ActionPartAltInt=\"0\" ActionPartAltInt2=\"0\" ActionPartString=\"print('World test: the empty language link is not the current language')\"/>
		<ActionPart name=\"Unnamed\" id=\"4\" order=\"4\" lastModified=\"0\" ActionPartCommand=\"6\" ActionPartInt=\"0\" ActionPartAltInt=\"0\" ActionPartAltInt2=\"0\"/>
	</ActionParts>"
  english="
	<Languages newId=\"1\" versionedId=\"1\" tableId=\"18\">
		<Language name=\"English\" id=\"0\" order=\"0\" lastModified=\"0\">
		</Language>
	</Languages>"
  actions='
			<Link parentLink="T" id="0" tableId="7"/>'
  start="startAction(Actions['If language'])"
  # Cases: the game's extra tables and the branch its action takes.
  for c in "nolanguage::is the current language" "english:$english:is not the current language"; do
    name=${c%%:*}
    rest=${c#*:}
    game "$name" "$start" "${rest%%:*}$parts" "" "$actions"
    run "$name" "$work/$name.ked" "5 quit"
    got=$(sed -n 's/.*Message: \(World test: the empty language link .*\) (kesLua\.cpp.*/\1/p' "$(log_of "$name")" |
      tr '\n' ';')
    check "$name: the empty link ${rest##*:} (got: $got)" \
      test "$got" = "World test: the empty language link ${rest##*:};"
  done
  ;;

resources)
  # messages NAME: the run's "World test:" lines, one after the other.
  messages() { sed -n 's/.*Message: World test: \(.*\) (kesLua\.cpp.*/\1/p' "$(log_of "$1")" | tr '\n' ';'; }
  game resources "print('World test: resources in ' .. tostring(localResourcesDir))"
  here=$(realpath "$work")
  for uld in false true; do
    player_options=(-uld "$uld")
    run "plain-$uld" "$work/resources.ked" "3 quit"
    check "plain, -uld $uld: the game's folder (got $(messages "plain-$uld"))" \
      test "$(messages "plain-$uld")" = "resources in $here;"
  done
  player_options=(-uld false)
  "$tool" container pack "$work/resources.kes" "0:$work/resources.ked" >/dev/null ||
    check "kestool packs the game" false
  run packed "$work/resources.kes" "3 quit"
  check "packed: the program's folder (got $(messages packed))" \
    test "$(messages packed)" = "resources in $(dirname "$player");"
  ;;

holdtime)
  # The key handler sets the hold time: h to 0, n back to 500, m to -1. A tap (press and release in
  # one pass) is a hold when the hold time is 0 or less, else a release. It sets the speech
  # language too: g German, e English; and t has the tester say "Hello", whose speech files (one
  # for each language, none of them there) the log names when the line's pause waits for its
  # speech: the English one while no speech language is set (English is the text language).
  tables="
	<Languages newId=\"2\" versionedId=\"2\" tableId=\"18\">
		<Language name=\"English\" id=\"0\" order=\"0\" lastModified=\"0\">
		</Language>
		<Language name=\"German\" id=\"1\" order=\"1\" lastModified=\"0\">
		</Language>
	</Languages>
	<Texts newId=\"1\" versionedId=\"1\" tableId=\"14\">
		<Text name=\"Hello\" id=\"0\" order=\"0\" lastModified=\"0\">
			<TextTextLanguages>
				<text Text=\"Hello&lt;pa&gt;\" path=\"hello_en.ogg\" int=\"0\"/>
				<text Text=\"Hallo&lt;pa&gt;\" path=\"hello_de.ogg\" int=\"1\"/>
			</TextTextLanguages>
		</Text>
	</Texts>$(one_action 'Say hello' 'ActionPartCommand="23" ActionPartInt="0" ActionPartAltInt="0" ActionPartAltInt2="0"' '<ActionPartLink id="0" tableId="14"/>')"
  actions='
			<Link parentLink="T" id="0" tableId="7"/>'
  english='
		<GameStandardLanguage id="0" tableId="18"/>'
  game holdtime "names = {[eEvtMouseLeftButtonUp] = 'release', [eEvtMouseLeftButtonHold] = 'hold'}
function onClick(code, pos) print('World test: ' .. names[code]) end
registerEventHandler('mouseEvent', 'onClick', {eEvtMouseLeftButtonUp, eEvtMouseLeftButtonHold})
times = {H = 0, N = 500, M = -1}
speech = {G = 'German', E = 'English'}
function onKey(kind, name, code, modifiers)
  if kind ~= eEvtKeyDown then return false end
  if times[name] then game.GameHoldTime = times[name] end
  if speech[name] then game.GameSpeechLanguage = Languages[speech[name]] end
  if name == 'T' then startAction(Actions['Say hello']) end
  return false
end
registerEventHandler('keyEvent', 'onKey')" "$tables" "" "$actions" 'GameHoldTime="500"' "$english"
  # heard NAME: what the run's log tells, in order: each click's kind and each line's speech file
  # ("speech en" for hello_en.ogg), joined by ";".
  heard() {
    sed -n -e 's/.*Message: World test: \(.*\) (kesLua\.cpp.*/\1/p' \
      -e "s/.*Speech file '.*hello_\([a-z]*\)\.ogg' for text .*/speech \1/p" "$(log_of "$1")" | tr '\n' ';'
  }
  # The taps lie 40 passes (680 ms) apart: none is a double click. Bookmark 2 keeps the hold time
  # -1 and no speech language, bookmark 1 the hold time 0 and German; each is loaded while the
  # running game has other values.
  run holdtime "$work/holdtime.ked" "3 move 300 250" "5 tap 300 250" "45 key h" "45 tap 300 250" \
    "85 key n" "85 tap 300 250" "125 key m" "130 tap 300 250" "150 key t" "200 save 2" \
    "205 key h" "205 key g" "210 save 1" "215 key n" "215 key e" "220 load 1" "225 tap 300 250" \
    "265 key t" "310 key e" "315 key g" "320 load 2" "325 key t" "375 quit"
  check "holdtime: release, hold at 0 in the key's own pass, release at 500, hold at -1, and the loads' values: hold at 0 and German, English (got $(heard holdtime))" \
    test "$(heard holdtime)" = "release;hold;release;hold;speech en;hold;speech de;speech en;"
  # A fresh start that loads bookmark 1 (-s 1) holds by its 0 and speaks German.
  mkdir -p "$work/resumed"
  cp -a "$work/holdtime/data" "$work/resumed/"
  player_options=(-s 1)
  run resumed "$work/holdtime.ked" "3 move 300 250" "5 tap 300 250" "10 key t" "60 quit"
  check "holdtime: -s 1 loads the hold time 0 and German (got $(heard resumed))" \
    test "$(heard resumed)" = "hold;speech de;"
  ;;

*)
  echo "unknown part: $part"
  exit 2
  ;;
esac

[ $fail -eq 0 ] && echo "player world ($part): all checks passed"
exit $fail
