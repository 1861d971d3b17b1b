#!/usr/bin/env bash
# Whole-program check of the demo game's intro: the player runs the demo in its own HOME and XDG
# folders; a frame early in the intro (made by games/demo/make_intro.sh, packed into the
# container) shows the intro's colours, a frame in its middle says what the game is about (white
# text on a dark band at the top) and names the keys (a dark band at the bottom), a later frame
# shows the Harbour scene, and with -nv the first frames are the scene's at once. The intro's run is stepped by the frame clock (40 ms a pass, a picture of
# the intro's 25 a second each pass), so that its frames are the same pictures however busy the
# machine is; its script dumps them and quits. A second run skips the intro with Esc, the mouse
# never moved: the Harbour shows, and no action text stands in the top left corner, where the
# player keeps a mouse that has told it nothing.
# The intro's run has a temporary folder that anyone may write, without the sticky bit. The intro
# is copied from the container into the player's private temporary folder; while it plays, the run
# stops and another user (the superuser's runs: uid 65534) moves the player's folder away and puts
# a link under its name to a folder of the superuser's that holds an "intro.ogv" of its own. The
# player plays its own copy to the end and removes that copy in its own folder, wherever that is
# now: the superuser's file stays as it was, and the link stays.
# Arguments: the player and the demo game.
set -u
player=$(realpath "$1")
demo=$(realpath "$2")
. "$(dirname "$0")/player_run.sh"
fail=0
export KES_MESSAGEBOX_TO_LOG=1 ALSOFT_DRIVERS=null
# Mesa's driver leaks what LeakSanitizer cannot name once it is unloaded.
export ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:abort_on_error=0
player_box
pixel() {  # pixel FILE X Y: "R G B" of a dumped frame (binary PPM, 1280 x 720, 16-byte header)
  od -An -tu1 -j $(( 16 + ($3 * 1280 + $2) * 3 )) -N3 "$1" | tr -s ' ' | sed 's/^ //;s/ $//'
}
near() {  # near "R G B" "R G B" TOLERANCE
  local a=($1) b=($2) i
  for i in 0 1 2; do
    local d=$(( ${a[$i]:-999} - ${b[$i]} )); d=${d#-}
    [ "$d" -le "$3" ] || return 1
  done
}
run() {  # run FRAME OUTPUT ARGS...: dumps present number FRAME into OUTPUT, then quits the player
  local at=$1 out=$2; shift 2
  KES_TEST_FRAME_DUMP=$PWD/$out KES_TEST_FRAME_DUMP_AT=$at player_start "$player" "$@" >"$out.out" 2>"$out.err"
  wait_for "$out" "$PLAYER_PID"
  kill -TERM "$PLAYER_PID" 2>/dev/null
  player_wait
}

# The intro takes the passes from the first on, one picture each; pass 25 is one second into it,
# where the gradient's two colours fill the picture, fitted into the 1280 x 720 window; pass 125
# is five seconds in. After its 200 pictures the Harbour scene follows.
# The mouse moves while the intro plays (pass 150): once the intro has ended the cursor and its
# action text stand where the mouse is, not in the top left corner.
# The run stops at pass 100, while the intro plays, for the other user's take-over, and at the
# start of pass 201, the first after the intro's end (and before the game's first steps, whose
# autosave clears the temporary files too), for a look at the folders.
printf '%s\n' "25 dump $PWD/intro.ppm" "100 stop" "125 dump $PWD/middle.ppm" "150 move 640 300" "201 stop" \
  "225 dump $PWD/scene.ppm" "226 quit" >intro.txt
shared=$BOX/shared-tmp
mkdir -p "$shared" "$BOX/own"
chmod 2777 "$shared"
echo "the superuser's own movie" >"$BOX/own/intro.ogv"
if [ "$(id -u)" = 0 ]; then other="setpriv --reuid 65534 --regid 65534 --clear-groups"; else other=""; fi
log="$XDG_DATA_HOME/Kestrune/Kestrune Demo/messages.log"
TMPDIR=$shared KES_TEST_FRAME_MS=40 KES_TEST_SCRIPT=$PWD/intro.txt player_start "$player" -w "$demo" \
  >intro.ppm.out 2>intro.ppm.err
pid=$(stopped_at "$log" 100)
folder=$(find "$shared" -mindepth 1 -maxdepth 1 -name 'kestrune-??????')
name=$(basename "$folder")
check "while the intro plays, its copy is in the player's temporary folder (got '$folder')" \
  test -n "$folder" -a -f "$folder/intro.ogv"
# The other user works in the shared folder, which it may not reach through the sandbox.
if [ -n "$folder" ]; then (cd "$shared" && $other mv "$name" moved-away && $other ln -s "$BOX/own" "$name"); fi
[ -n "$pid" ] && go_on "$pid"
pid=$(stopped_at "$log" 201)
check "the intro had ended by pass 201" grep -q "intro.ogv' closed: " "$log"
check "the intro's end removed the player's own copy" test -d "$shared/moved-away" -a ! -e "$shared/moved-away/intro.ogv"
check "the intro's end left the superuser's intro.ogv as it was" \
  test "$(cat "$BOX/own/intro.ogv" 2>/dev/null)" = "the superuser's own movie"
[ -n "$pid" ] && go_on "$pid"
player_wait
rc=$?
check "the intro's run ended by its script's quit (exit $rc)" test "$rc" -eq 0
check "the other user's link stays" test -L "$shared/$name"
check "the superuser's intro.ogv stays as it was" test "$(cat "$BOX/own/intro.ogv" 2>/dev/null)" = "the superuser's own movie"
check "the player's own folder went at its exit (got '$(ls -A "$shared")')" test ! -e "$shared/moved-away"
check "an intro frame was dumped" test -s intro.ppm
check "the intro played its 200 pictures, none dropped" grep -q "intro.ogv' closed: 200 pictures presented, 0 dropped early, 0 dropped late" \
  "$XDG_DATA_HOME/Kestrune/Kestrune Demo/messages.log"
check "the intro writes no stream dump of the decoder on standard error" bash -c "! grep -q 'Input #0' intro.ppm.err"
if [ -s intro.ppm ]; then
  yellow=0 blue=0
  for xy in "100 600" "300 500" "640 360" "1200 50" "1100 100" "900 40" "50 700"; do
    got=$(pixel intro.ppm $xy)
    near "$got" "255 210 80" 40 && yellow=$((yellow + 1))
    near "$got" "40 50 110" 40 && blue=$((blue + 1))
  done
  check "the intro's lamp yellow is on screen ($yellow points)" test "$yellow" -ge 2
  check "the intro's dusk blue is on screen ($blue points)" test "$blue" -ge 1
  got=$(pixel intro.ppm 200 620)
  check "no crate during the intro (got $got)" test "$got" != "120 80 45"
fi
# Five seconds in: the premise in white on a dark band over the sky (the intro's 640 x 360
# pictures fitted into the window, the band from y 96 to 210; the text light grey once scaled) and the keys on a dark band at the bottom (y 628 to 684); the sky's own colours have
# neither such white nor such dark.
count_rgb() {  # count_rgb FILE X0 Y0 X1 Y1 TEST: pixels of the region whose "r g b" pass the awk test
  local f=$1 x0=$2 y0=$3 x1=$4 y1=$5 y
  for ((y = y0; y < y1; y++)); do
    od -An -tu1 -v -w3 -j $((16 + (y * 1280 + x0) * 3)) -N $(((x1 - x0) * 3)) "$f"
  done | awk "{ if ($6) n++ } END { print n + 0 }"
}
if [ -s middle.ppm ]; then
  n=$(count_rgb middle.ppm 160 96 1120 210 '$1 >= 200 && $2 >= 200 && $3 >= 200')
  check "the intro says what the game is about ($n white pixels of text at the top)" test "$n" -ge 1500
  n=$(count_rgb middle.ppm 160 628 1120 684 '$1 <= 100 && $2 <= 100 && $3 <= 100')
  check "the intro names the keys on a band at the bottom ($n dark pixels)" test "$n" -ge 20000
else
  check "a frame in the middle of the intro was dumped" false
fi
if [ -s scene.ppm ]; then
  got=$(pixel scene.ppm 200 620); check "a crate after the intro (got $got)" test "$got" = "120 80 45"
  # The action text's light letters: none in the corner over the dark sky, some beside the cursor.
  n=$(count_rgb scene.ppm 0 0 160 40 '$1 >= 215 && $2 >= 215 && $3 >= 215')
  check "after the intro no action text in the top left corner ($n light pixels)" test "$n" -eq 0
  n=$(count_rgb scene.ppm 560 250 900 350 '$1 >= 215 && $2 >= 215 && $3 >= 215')
  check "after the intro the action text stands beside the cursor where the mouse moved ($n light pixels)" \
    test "$n" -ge 50
else
  check "a frame after the intro was dumped" false
fi
# Esc skips the intro, the mouse never moved.
printf '%s\n' "30 key escape" "45 dump $PWD/skipped.ppm" "46 quit" >skip.txt
KES_TEST_FRAME_MS=40 KES_TEST_SCRIPT=$PWD/skip.txt player_run "$player" -w "$demo" >skipped.ppm.out 2>skipped.ppm.err
rc=$?
check "the skipping run ended by its script's quit (exit $rc)" test "$rc" -eq 0
if [ -s skipped.ppm ]; then
  got=$(pixel skipped.ppm 200 620); check "Esc skips the intro: a crate 15 passes later (got $got)" test "$got" = "120 80 45"
  n=$(count_rgb skipped.ppm 0 0 400 60 '$1 >= 215 && $2 >= 215 && $3 >= 215')
  check "with the mouse never moved, no action text in the top left corner ($n light pixels)" test "$n" -eq 0
else
  check "a frame after the skipped intro was dumped" false
fi
# -nv: no intro; the scene from the start.
run 5 novideo.ppm -w -nv "$demo"
if [ -s novideo.ppm ]; then
  got=$(pixel novideo.ppm 200 620); check "-nv: a crate at once (got $got)" test "$got" = "120 80 45"
else
  check "-nv: a frame was dumped" false
fi
if [ $fail -ne 0 ]; then
  echo "--- player's error output"; tail -n 30 intro.ppm.err skipped.ppm.err novideo.ppm.err 2>/dev/null
fi
[ $fail -eq 0 ] && echo "demo intro: all checks passed"
exit $fail
