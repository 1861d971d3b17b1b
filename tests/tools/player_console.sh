#!/usr/bin/env bash
# Whole-program checks of the developer console in scripted runs (KES_TEST_SCRIPT with the frame
# clock and a fixed seed): the script's key and text inputs reach the real player under Xvfb
# through SDL's queue, and its frame dumps show what was drawn.
# In the demo started from its project file Tab opens the console, PRINT SCENES fills its output
# band, Tab closes it again and Home shows the memory overlay; in the container game the same keys
# go to the game and nothing of the console is drawn. A small test game whose start script logs
# every key event its key handler receives shows where the keys went: from its project file the
# console takes them while it is open, packed into a container the handler gets Tab, the typed
# text, Return and Home. SHOW CHARACTERANIMATION and SHOW OBJECTANIMATION in a small game of its
# own start an animation as an action part would: a character's as its character animation, and
# every one, a preloaded one too, started by the user.
# Arguments: the player, kestool, the demo's project file, the demo's container and the key test
# game's project file.
set -u
player=$(realpath "$1")
tool=$(realpath "$2")
project=$(realpath "$3")
container=$(realpath "$4")
keygame=$(realpath "$5")
. "$(dirname "$0")/player_run.sh"
work=$(mktemp -d)
trap 'kes_player_cleanup; rm -rf "$work"' EXIT
fail=0
export KES_MESSAGEBOX_TO_LOG=1 ALSOFT_DRIVERS=null
# Mesa's driver leaks what LeakSanitizer cannot name once it is unloaded.
export ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:abort_on_error=0

# run NAME GAME LINES...: runs the game in a fresh sandbox under a test script of these lines
# (each "FRAME VERB ARGS"); the script's "dump" and "quit" lines end the run, which must end by
# itself with 0. The sandbox is $work/NAME.
run() {
  local name=$1 game=$2 box=$work/$1
  shift 2
  mkdir -p "$box/home" "$box/data" "$box/config" "$box/work"
  printf '%s\n' "$@" >"$box/script.txt"
  (
    export HOME=$box/home XDG_DATA_HOME=$box/data XDG_CONFIG_HOME=$box/config
    cd "$box/work" || exit 1
    KES_TEST_FRAME_MS=20 KES_TEST_SEED=3 KES_TEST_SCRIPT=$box/script.txt \
      player_run "$player" -w -nv "$game" >"$box/out.txt" 2>"$box/err.txt"
  )
  local rc=$?
  check "$name: the run ended by its script's quit with exit 0 (got $rc)" test "$rc" -eq 0
}
# frame NAME GAME AT [LINES...]: runs the game with these script lines and keeps the frame
# presented at pass AT as $work/NAME.ppm.
frame() {
  local name=$1 game=$2 at=$3
  shift 3
  run "$name" "$game" "$@" "$at dump $work/$name.ppm" "$((at + 1)) quit"
  check "$name: frame $at was presented" test -s "$work/$name.ppm"
}
# pixel NAME X Y: "R G B" of the frame's pixel (top row first).
pixel() {
  python3 - "$work/$1.ppm" "$2" "$3" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
magic, size, maxval, pixels = data.split(b'\n', 3)
w, h = map(int, size.split())
x, y = int(sys.argv[2]), int(sys.argv[3])
i = (y * w + x) * 3
print(*pixels[i:i + 3])
PY
}
# same_region A B [X0 Y0 X1 Y1]: the two frames agree in the rectangle (default: the console's
# area, the top 300 rows).
same_region() {
  python3 - "$work/$1.ppm" "$work/$2.ppm" "${3:-0}" "${4:-0}" "${5:-100000}" "${6:-300}" <<'PY'
import sys
def load(path):
    data = open(path, 'rb').read()
    magic, size, maxval, pixels = data.split(b'\n', 3)
    w, h = map(int, size.split())
    return w, h, pixels
x0, y0, x1, y1 = map(int, sys.argv[3:7])
(wa, ha, a), (wb, hb, b) = load(sys.argv[1]), load(sys.argv[2])
if (wa, ha) != (wb, hb):
    sys.exit(1)
x1, y1 = min(x1, wa), min(y1, ha)
for y in range(y0, y1):
    s = (y * wa + x0) * 3
    e = (y * wa + x1) * 3
    if a[s:e] != b[s:e]:
        sys.exit(1)
sys.exit(0)
PY
}
differs() { ! same_region "$@"; }
blue_over_black() {  # blue_over_black NAME X Y LEVEL: the pixel is (0, 0, LEVEL +- 2)
  local r g b
  read -r r g b <<<"$(pixel "$1" "$2" "$3")"
  [ "$r" -le 2 ] && [ "$g" -le 2 ] && [ $((b - $4)) -le 2 ] && [ $(($4 - b)) -le 2 ]
}

# The demo from its project file (1280 x 720: the command line 30 pixels from the corner).
frame plain "$project" 12
frame opened "$project" 10 "3 key Tab" "4 text PRINT SCENES" "5 key Return"
# The command band: dark blue (0xA00000) at alpha 0.7; the output band: blue at alpha 0.6.
check "opened: the command band at y 30" blue_over_black opened 5 40 112
check "opened: the output band below it" blue_over_black opened 5 100 153
check "opened: nothing above the command band" test "$(pixel opened 5 20)" = "$(pixel plain 5 20)"
frame closed "$project" 12 "3 key Tab" "4 text PRINT SCENES" "5 key Return" "6 key Tab"
# The console band's left part: the gulls (x 560 to 710), Wren (below y 500) and the sea spray
# over the sea (from y 360) move from run to run.
check "closed: Tab hides the console again" same_region closed plain 0 0 550 300
frame overlay "$project" 8 "2 key Home"
# The overlay's left bar (x 10 to 40, y 40 to 540) and the texture bar (x 460 to 490).
check "overlay: Home draws the memory bar" differs overlay plain 10 40 40 540
check "overlay: Home draws the texture bar" differs overlay plain 460 40 490 540

# SHOW CHARACTERANIMATION starts the animation as an action part or a script starts it: the
# character plays it as its character animation (animation state 4), at its own size, and the
# running animation is marked as started by the user. The game: one character whose outfit owns
# a standing animation and a random one (random animations are not loaded ahead); a second one
# whose walking animation is preloaded, as a character's on the current scene are; a scene object
# whose animation the game's start action preloads, which SHOW OBJECTANIMATION starts. Shown
# preloaded entries are marked as started by the user as well. EXEC lines print what the game
# holds.
python3 - "$work/wave.png" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
rows = b''.join(b'\0' + b''.join(bytes((200, 80, (x + y) % 16)) for x in range(24)) for y in range(40))
with open(sys.argv[1], 'wb') as f:
    f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 24, 40, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))
PY
animation() {  # animation ID NAME: an Animations element of one frame, the picture above
  cat <<KED
		<Animation name="$2" id="$1" order="$1" lastModified="0" AnimationNumberOfLoops="0" AnimationPause="100" AnimationDirection="0">
			<AnimationSprites>
				<sprite name="" pause="-1" path="$work/wave.png" Transparency="0">
					<position x="0" y="0"/>
				</sprite>
			</AnimationSprites>
		</Animation>
KED
}
cat >"$work/showanim.ked" <<KED
<?xml version="1.0" encoding="UTF-8"?>
<KestruneAdventure projectType="0" revision="1" version="178">
	<Game name="Game" id="1" order="0" lastModified="0" GameCompanyName="Kestrune" GameGameName="Console Test">
		<GameSceneLinks>
			<Link parentLink="T" id="0" tableId="4"/>
		</GameSceneLinks>
		<GameCharacterLinks>
			<Link parentLink="T" id="0" tableId="0"/>
			<Link parentLink="T" id="1" tableId="0"/>
		</GameCharacterLinks>
		<GameFirstScene id="0" tableId="4"/>
		<GameWindowResolution x="640" y="480"/>
		<GameFirstCharacter id="0" tableId="0"/>
		<GameStartAction parentLink="T" id="0" tableId="7"/>
	</Game>
	<Characters newId="2" versionedId="1" tableId="0">
		<Character name="Tester" id="0" order="0" lastModified="0">
			<CharacterOutfits>
				<Link parentLink="T" id="0" tableId="17"/>
			</CharacterOutfits>
			<CharacterCurrentOutfit id="0" tableId="17"/>
			<CharacterScene id="0" tableId="4"/>
			<CharacterPosition x="300" y="300"/>
		</Character>
		<Character name="Helper" id="1" order="1" lastModified="0">
			<CharacterOutfits>
				<Link parentLink="T" id="1" tableId="17"/>
			</CharacterOutfits>
			<CharacterCurrentOutfit id="1" tableId="17"/>
			<CharacterScene id="0" tableId="4"/>
			<CharacterPosition x="400" y="300"/>
		</Character>
	</Characters>
	<Scenes newId="1" versionedId="1" tableId="4">
		<Scene name="Room" id="0" order="0" lastModified="0">
			<SceneObjects>
				<Link parentLink="T" id="0" tableId="6"/>
			</SceneObjects>
		</Scene>
	</Scenes>
	<Objects newId="1" versionedId="1" tableId="6">
		<Object name="Lamp" id="0" order="0" lastModified="0">
			<ObjectAnimations>
				<Link parentLink="T" id="4" tableId="9"/>
			</ObjectAnimations>
			<ObjectPosition x="100" y="300"/>
		</Object>
	</Objects>
	<Outfits newId="2" versionedId="1" tableId="17">
		<Outfit name="Coat" id="0" order="0" lastModified="0">
			<OutfitStandingAnimations>
				<Link parentLink="T" id="0" tableId="9"/>
			</OutfitStandingAnimations>
			<OutfitRandomAnimations>
				<Link parentLink="T" id="1" tableId="9"/>
			</OutfitRandomAnimations>
		</Outfit>
		<Outfit name="Apron" id="1" order="1" lastModified="0">
			<OutfitStandingAnimations>
				<Link parentLink="T" id="2" tableId="9"/>
			</OutfitStandingAnimations>
			<OutfitWalkAnimations>
				<Link parentLink="T" id="3" tableId="9"/>
			</OutfitWalkAnimations>
		</Outfit>
	</Outfits>
	<Animations newId="5" versionedId="1" tableId="9">
$(animation 0 "Tester stand")
$(animation 1 "Tester wave")
$(animation 2 "Helper stand")
$(animation 3 "Helper walk")
$(animation 4 "Lamp glow")
	</Animations>
	<Actions newId="1" versionedId="1" tableId="7">
		<Action name="Preload the lamp" id="0" order="0" lastModified="0" ActionExecutionType="5">
			<ActionActionParts>
				<Link parentLink="T" id="0" tableId="8"/>
			</ActionActionParts>
		</Action>
	</Actions>
	<ActionParts newId="1" versionedId="1" tableId="8">
		<ActionPart name="Unnamed" id="0" order="0" lastModified="0" ActionPartCommand="149" ActionPartInt="0" ActionPartAltInt="0" ActionPartAltInt2="0">
			<ActionPartLink id="4" tableId="9"/>
		</ActionPart>
	</ActionParts>
</KestruneAdventure>
KED
# type_line FRAME TEXT: script lines that type TEXT at FRAME, in pieces of one text event each
# (the console's caret moves one place for each event), each followed by End.
type_line() {
  local at=$1 text=$2
  while [ -n "$text" ]; do
    printf '%s\n' "$at text ${text:0:24}" "$at key End"
    text=${text:24}
  done
}
probe="EXEC for i = 1, ActiveAnimations.__len do local a = ActiveAnimations[i] \
if tostring(a):sub(1, 12) == 'Tester wave ' then local c = Characters.Tester \
print('Console test: active ' .. tostring(a.AnimationActive) .. ', by the user ' .. \
tostring(a.AnimationStartedByUser) .. ', at his size ' .. tostring(a.AnimationSize == c.CharacterSize) .. \
', his animation state ' .. c.CharacterAnimState) end end"
# preloaded WHEN: the preloaded entries, before or after they were shown: "<name>: <when>, active
# <a>, preloaded <p>, by the user <u>", and once shown the helper's animation state after his line.
preloaded() {
  echo "EXEC for i = 1, ActiveAnimations.__len do local a = ActiveAnimations[i] \
local n = tostring(a):match('^(.-) %(') if n == 'Helper walk' or n == 'Lamp glow' then \
print('Shown test: ' .. n .. ': $1, active ' .. tostring(a.AnimationActive) .. ', preloaded ' .. \
tostring(a.AnimationPreloaded) .. ', by the user ' .. tostring(a.AnimationStartedByUser) .. \
(n == 'Helper walk' and '$1' == 'after' and ', his animation state ' .. Characters.Helper.CharacterAnimState \
or '')) end end"
}
mapfile -t typed < <(type_line 4 'SHOW CHARACTERANIMATION Tester "Tester wave"'; echo "5 key Return"
  type_line 6 "$probe"; echo "7 key Return"
  type_line 8 "$(preloaded before)"; echo "9 key Return"
  type_line 10 'SHOW CHARACTERANIMATION Helper "Helper walk"'; echo "11 key Return"
  type_line 12 'SHOW OBJECTANIMATION Lamp "Lamp glow"'; echo "13 key Return"
  type_line 14 "$(preloaded after)"; echo "15 key Return")
run showanim "$work/showanim.ked" "3 key Tab" "${typed[@]}" "16 quit"
showlog="$work/showanim/data/Kestrune/Console Test/messages.log"
got=$(sed -n 's/.*Message: Console test: \(.*\) (kesLua\.cpp.*/\1/p' "$showlog" | tr '\n' '|')
check "SHOW CHARACTERANIMATION: the character plays it as a user start (got $got)" \
  test "$got" = "active true, by the user true, at his size true, his animation state 4|"
got=$(sed -n 's/.*Message: Shown test: \(.*\) (kesLua\.cpp.*/\1/p' "$showlog" | sort | tr '\n' '|')
check "SHOW CHARACTERANIMATION and SHOW OBJECTANIMATION of preloaded animations: user starts (got $got)" \
  test "$got" = "Helper walk: after, active true, preloaded true, by the user true, his animation state 4|\
Helper walk: before, active false, preloaded true, by the user false|\
Lamp glow: after, active true, preloaded true, by the user true|\
Lamp glow: before, active false, preloaded true, by the user false|"

# The container game: the same keys reach the game, the console never shows.
frame cplain "$container" 12
frame copened "$container" 12 "3 key Tab" "4 text PRINT SCENES" "5 key Return" "6 key Home"
check "container: no console" same_region copened cplain 0 0 550 300
# The bars' upper parts, above the sea spray.
check "container: no memory overlay" same_region copened cplain 10 40 40 340
check "container: no memory overlay's texture bar" same_region copened cplain 460 40 490 340

# The key test game: what its key handler received, as "kind name code" lines in the run's log.
# The game has no font, so its console, open or not, draws nothing: the demo's runs above show
# the drawing, these show where the keys went.
keys_of() {
  sed -n 's/.*Message: Key game: \(.*\) (kesLua\.cpp.*/\1/p' \
    "$work/$1/data/Kestrune/Key Test/messages.log" | grep -v '^start script ran$' | tr '\n' '|'
}
keys=("3 key Tab" "4 text PRINT SCENES" "5 key Return" "6 key Home" "7 key Tab" "8 key b")
# From its project file: Tab opens the console, which takes the text, Return and Home and hides
# on the second Tab, whose key-up and the b after it go to the game.
frame kproject "$keygame" 10 "${keys[@]}"
got=$(keys_of kproject)
check "key game from its project file: only keys after the console closed reach the handler (got $got)" \
  test "$got" = "up Tab 9|down B 98|up B 98|"
# Packed into a container: every key reaches the handler.
"$tool" container pack "$work/keygame.kes" "0:$keygame" >/dev/null ||
  check "kestool packs the key game" false
frame kcontainer "$work/keygame.kes" 10 "${keys[@]}"
got=$(keys_of kcontainer)
check "key game packed: Tab, the text, Return, Home and b reach the handler (got $got)" \
  test "$got" = "down Tab 9|up Tab 9|text PRINT SCENES 0|down Return 13|up Return 13|down Home 1073741898|up Home 1073741898|down Tab 9|up Tab 9|down B 98|up B 98|"

exit $fail
