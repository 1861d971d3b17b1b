#!/usr/bin/env bash
# Whole-program check that the demo's savegames name their game: a scripted run of the demo saves
# a bookmark (F5), which then lies in the savegame folder of another small game (made by the
# test, its project file only) that starts with -s 0. The bookmark records the demo's game file
# ("demo.kes"), so the other game does not take the demo's state for its own: the demo's game
# file is no file of the other game's folder (the player's), the load is refused, and the other
# game starts from its own beginning; its start script says so once. Then the demo itself starts
# from the same bookmark, which it takes as its own.
# Arguments: the player and the demo game.
set -u
player=$(realpath "$1")
demo=$(realpath "$2")
here=$(dirname "$0")
. "$here/player_run.sh"
. "$here/demo_session.sh"
fail=0
demo_box demo other again
export KES_TEST_FRAME_MS=40 KES_TEST_SEED=3
demo_folder="$box/data/Kestrune/Kestrune Demo"
other_folder="$box/data/Kestrune/Other Game"

# The demo: F5 saves the quick slot, bookmark00.dat.
printf '0 move 640 300\n10 key f5\n20 quit\n' >"$box/demo.txt"
KES_TEST_SCRIPT=$box/demo.txt demo_player demo "$box/demo.out" "$box/demo.err" "$player" -w -nv "$demo"
rc=$?
check "the demo's run ends with exit 0 (got $rc)" test "$rc" -eq 0
check "F5 saves the demo's bookmark" test -s "$demo_folder/Savegames/bookmark00.dat"

# The other game, whose savegame folder holds the demo's bookmark.
script_game "$box/other/other.ked" "Other Game" "print('Other game: started from its beginning')"
mkdir -p "$other_folder/Savegames"
cp "$demo_folder/Savegames/bookmark00.dat" "$other_folder/Savegames/bookmark00.dat"
printf '0 move 320 240\n10 quit\n' >"$box/other.txt"
KES_TEST_SCRIPT=$box/other.txt demo_player other "$box/other.out" "$box/other.err" \
  "$player" -w -nv -s 0 "$box/other/other.ked"
rc=$?
log="$other_folder/messages.log"
check "the other game's run ends with exit 0 (got $rc)" test "$rc" -eq 0
check "the bookmark is known as the demo's" \
  grep -q "LoadGame: the savegame .*bookmark00.dat belongs to the game 'demo.kes'" "$log"
check "the other game refuses it" grep -q "LoadGame: the game 'demo.kes' of the savegame .*bookmark00.dat could not be loaded" "$log"
check "nothing of the demo is loaded into the other game" lacks 'Savegame loaded' "$log"
n=$(grep -c 'Other game: started from its beginning' "$log")
check "the other game starts from its own beginning, once (got $n)" test "$n" -eq 1
check "the demo's start script never ran in the other game" lacks 'Demo:' "$log"

# The demo takes the same bookmark as its own.
rm -f "$demo_folder/messages.log"
KES_TEST_SCRIPT=$box/other.txt demo_player again "$box/again.out" "$box/again.err" "$player" -w -nv -s 0 "$demo"
rc=$?
check "the demo's second run ends with exit 0 (got $rc)" test "$rc" -eq 0
check "the demo loads its own bookmark" grep -q 'Savegame loaded' "$demo_folder/messages.log"
check "as its own game's" lacks 'belongs to the game' "$demo_folder/messages.log"

[ $fail -eq 0 ] && echo "demo savegame game: all checks passed"
exit $fail
