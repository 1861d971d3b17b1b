# Bounded runs of kestrune-player for the whole-program tests; source it. Every player runs under
# timeout(1), which kills it once its time limit has passed (also when the test script itself
# was killed), and every player still running when the test script ends (a failed check, an
# error, an interrupt) is killed with its process group, so that no test leaves a player behind.
#
#   player_start LIMIT COMMAND...   start in the background; PLAYER_PID is the run's pid, and a
#                                   signal sent to it (TERM, HUP, INT) reaches the player. LIMIT
#                                   (seconds) is ample for the run on an idle machine; the run is
#                                   killed after four times that, since a machine busy with other
#                                   work stretches a run several times over
#   player_wait [PID]               wait for it (default PLAYER_PID); returns the player's exit
#                                   status (128 + the signal when a signal ended it)
#   player_run LIMIT COMMAND...     start and wait; returns the exit status
#   player_wait_exit PID SECONDS    wait up to SECONDS for it to end by itself; false if it runs on
#   wait_for FILE SECONDS           wait until FILE is there and not empty; false if it is not after
#                                   four times SECONDS (ample on an idle machine, stretched as above)
#   player_box                      a new sandbox for a run: its own HOME, XDG data and config folders
#                                   and a working folder, which becomes the current folder; BOX names
#                                   the sandbox. Every sandbox is removed when the test script ends
#   script_game FILE TITLE SCRIPT   write a small game's project file (see below)
#   check DESCRIPTION CONDITION...  a test step (see below)
#
# Redirections given to player_start or player_run apply to the player.

kes_boxes=""
kes_player_cleanup() {
  local p
  # Only runs that are still going: a finished one's pid may belong to another process by now.
  for p in $(jobs -pr); do
    kill -KILL -- "-$p" 2>/dev/null || kill -KILL "$p" 2>/dev/null
  done
  if [ -n "$kes_boxes" ]; then cd / && rm -rf "$kes_boxes"; fi
}
trap kes_player_cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

player_start() {
  local limit=$1
  shift
  # timeout makes the run a process group of its own and forwards TERM, HUP and INT to it.
  timeout --signal=KILL "$((4 * limit))" "$@" &
  PLAYER_PID=$!
}

player_wait() {
  wait "${1:-$PLAYER_PID}"
}

player_run() {
  player_start "$@"
  player_wait "$PLAYER_PID"
}

player_wait_exit() {
  local pid=$1 i=0
  while kill -0 "$pid" 2>/dev/null && [ "$i" -lt $(( $2 * 10 )) ]; do sleep 0.1; i=$((i + 1)); done
  ! kill -0 "$pid" 2>/dev/null
}

wait_for() {
  local i=0
  while [ ! -s "$1" ] && [ "$i" -lt $(( $2 * 40 )) ]; do sleep 0.1; i=$((i + 1)); done
  test -s "$1"
}

# The sandboxes live in one folder of the test script's, made by the first call (in the script's
# own shell, not a subshell, so that the cleanup knows it).
player_box() {
  [ -n "$kes_boxes" ] || kes_boxes=$(mktemp -d) || exit 1
  BOX=$(mktemp -d "$kes_boxes/box.XXXXXX") || exit 1
  mkdir -p "$BOX/home" "$BOX/data" "$BOX/config" "$BOX/work"
  export HOME=$BOX/home XDG_DATA_HOME=$BOX/data XDG_CONFIG_HOME=$BOX/config
  cd "$BOX/work" || exit 1
}

# script_game FILE TITLE SCRIPT: writes FILE, the project of a game titled TITLE (its folder under
# XDG_DATA_HOME/Kestrune) with one empty 640 x 480 scene and one character, whose start script is
# SCRIPT (Lua that quotes with single quotes only).
script_game() {
  cat >"$1" <<KED
<?xml version="1.0" encoding="UTF-8"?>
<KestruneAdventure projectType="0" revision="1" version="178">
	<Game name="Game" id="1" order="0" lastModified="0" GameCompanyName="Kestrune" GameGameName="$2" GameHoldTime="500">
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
		<GameFirstCharacter id="0" tableId="0"/>
	</Game>
	<Characters newId="1" versionedId="1" tableId="0">
		<Character name="Tester" id="0" order="0" lastModified="0">
		</Character>
	</Characters>
	<Scenes newId="1" versionedId="1" tableId="4">
		<Scene name="Room" id="0" order="0" lastModified="0">
		</Scene>
	</Scenes>
	<Scripts newId="1" versionedId="1" tableId="30">
		<Script name="Start" id="0" order="0" lastModified="0" ScriptType="1" ScriptScript="$3"/>
	</Scripts>
</KestruneAdventure>
KED
}

# check DESCRIPTION CONDITION...: runs the condition; when it fails, prints the description and
# sets the calling script's fail flag.
check() {  # check DESCRIPTION CONDITION...
  local what=$1; shift
  if ! "$@"; then echo "FAIL: $what"; fail=1; fi
}
