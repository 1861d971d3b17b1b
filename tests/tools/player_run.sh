# Runs of kestrune-player for the whole-program tests; source it. No run and no wait here has a
# time limit of its own: how long a run takes is no check of the player, and a machine busy with
# other work (or one of two cores) stretches a run many times over. The test's own time limit
# (its CTest TIMEOUT) ends a test that hangs, with every process it started. A wait ends when
# what it waits for has come or when the process that would bring it has ended. Every player
# still running when the test script ends (a failed check, an error, an interrupt) is killed
# with its process group, so that no test leaves a player behind.
#
#   player_start COMMAND...         start in the background; PLAYER_PID is the run's pid, and a
#                                   signal sent to it (TERM, HUP, INT) reaches the player
#   player_wait [PID]               wait for it (default PLAYER_PID); returns the player's exit
#                                   status (128 + the signal when a signal ended it)
#   player_run COMMAND...           start and wait; returns the exit status
#   running PID                     whether the process still runs
#   wait_for FILE [PID]             wait until FILE is there and not empty, or until the process
#                                   PID (when given) has ended; false if FILE is not there
#   wait_for_line FILE TEXT [PID]   the same for a line of FILE that holds TEXT
#   stopped_at LOG PASS             wait for a test script's `stop` at PASS in the messages log LOG
#                                   (or the run's end); the stopped process's pid, empty if none
#   go_on PID                       once the process PID has stopped (a test script's `stop`), let
#                                   it go on (SIGCONT)
#   player_box                      a new sandbox for a run: its own HOME, XDG data and config folders
#                                   and a working folder, which becomes the current folder; BOX names
#                                   the sandbox. Every sandbox is removed when the test script ends
#   script_game FILE TITLE SCRIPT   write a small game's project file (see below)
#   check DESCRIPTION CONDITION...  a test step (see below)
#   lacks [GREP-OPTION...] PATTERN FILE...
#                                   a condition for check: no line of the files matches the grep
#                                   pattern (names and pattern go to grep as they are, whatever
#                                   they hold)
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
  # timeout, with its limit switched off (0), makes the run a process group of its own and forwards
  # TERM, HUP and INT to it (an asynchronous command of a script would ignore INT).
  timeout 0 "$@" &
  PLAYER_PID=$!
}

player_wait() {
  wait "${1:-$PLAYER_PID}"
}

player_run() {
  player_start "$@"
  player_wait "$PLAYER_PID"
}

running() {
  kill -0 "$1" 2>/dev/null
}

wait_for() {
  while [ ! -s "$1" ] && { [ -z "${2:-}" ] || running "$2"; }; do sleep 0.1; done
  test -s "$1"
}

wait_for_line() {
  while ! grep -qF -- "$2" "$1" 2>/dev/null && { [ -z "${3:-}" ] || running "$3"; }; do sleep 0.1; done
  grep -qF -- "$2" "$1" 2>/dev/null
}

stopped_at() {
  wait_for_line "$1" "Test hook: the run stops at pass $2 " "$PLAYER_PID" || return 0
  sed -n "s/.*Test hook: the run stops at pass $2 (process \([0-9]*\)).*/\1/p" "$1" | head -n 1
}

go_on() {
  while [ "$(ps -o state= -p "$1" 2>/dev/null)" != T ] && running "$1"; do sleep 0.1; done
  kill -CONT "$1" 2>/dev/null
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

lacks() {  # lacks [GREP-OPTION...] PATTERN FILE...
  ! grep -q "$@"
}
