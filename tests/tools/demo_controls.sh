#!/usr/bin/env bash
# Whole-program checks of how the demo game is controlled and shown beyond the mouse: one scripted
# run of the player (no intro, 40 ms per main-loop pass, a fixed seed) in its own HOME and XDG
# folders, whose dumped frames are read back region by region (tests/tools/ppm_probe.py):
# - the loading screen: the first frame the window presents is the game's loading picture,
#   centred on the black screen, with the cover over its bar drawn whole (loading starts at step 0);
# - a key action of the game: L has Wren say her line about the lighthouse (in her lamp-yellow
#   font), which a click on the verb bar ends;
# - a controller button through the test controller that the script's controller steps put in
#   place: its A button has Wren say her line about the boat;
# - the wide Harbour (1920 px): Wren walks to the right edge of the screen, and the view follows
#   her at the game's scroll speed until she stands in its middle; the lighthouse and the bollards
#   (which stand beyond the first screen) move left together, the lighthouse door at the tower's
#   foot with them; walking on, the view stops at the content's right edge.
# KES_KEEP_BOX=1 keeps the run's folder (frames, log) for a look.
# Arguments: the player and the demo game.
set -u
player=$(realpath "$1")
demo=$(realpath "$2")
here=$(dirname "$0")
. "$here/player_run.sh"
. "$here/demo_session.sh"
fail=0
demo_box

# Colours of the pictures (make_pictures.py, make_wren_frames.py, make_lighthouse_pictures.py): the
# tower's red stripe, the bollards, the lighthouse door's planks, Wren's scarf, the harbour wall,
# the loading screen's night sky, its bar cover (dusk blue), the bar's lamp yellow and its grey
# frame.
red=170,40,40,16
bollard=50,50,58,4
door=46,84,70,6
scarf=246,200,72,10
wall=80,80,88,6
night=12,16,40,2
cover=40,50,110,2
yellow=255,210,80,4
frame=110,110,115,2
# Wren's lines in her font (lamp yellow, smoothed at the edges).
speech=255,210,80,24

# Wren starts at the quay steps (240, 600); her lines stand above her. Frames are passes of 40 ms.
# The click on the verb bar's background (500, 700) ends a line without walking. The walk to the
# right edge of the screen takes about four seconds before the view starts to follow; the dumps
# every ten passes catch it on its way. The cursor leaves the place clicked for the sky, where
# nothing turns it yellow as her scarf.
passes=$(seq 150 10 290)
{
  echo "0 move 500 250"
  echo "10 dump start.ppm"
  echo "12 key l"
  echo "20 dump key.ppm"
  echo "22 click 500 700"
  echo "28 dump key-ended.ppm"
  echo "30 controller button a"
  echo "38 dump pad.ppm"
  echo "40 click 500 700"
  echo "46 dump pad-ended.ppm"
  echo "48 click 1270 620"
  echo "50 move 640 100"
  for p in $passes; do echo "$p dump scroll-$p.ppm"; done
  echo "300 dump scrolled.ppm"
  echo "302 click 1100 620"
  echo "420 dump far.ppm"
  echo "421 quit"
} >"$box/script.txt"
frames="start key key-ended pad pad-ended scrolled far"

KES_TEST_FRAME_MS=40 KES_TEST_SEED=5 KES_TEST_SCRIPT=$box/script.txt \
  KES_TEST_FRAME_DUMP=$box/work/loading.ppm KES_TEST_FRAME_DUMP_AT=1 \
  demo_player work "$box/out.txt" "$box/err.txt" "$player" -w -nv "$demo"
rc=$?
echo "the player ran for ${SECONDS}s"
probe_start
log="$box/data/Kestrune/Kestrune Demo/messages.log"
check "the run ends by the script's quit with exit 0 (got $rc)" test "$rc" -eq 0
for name in loading $frames; do check "$name.ppm dumped" test -s "$(f "$name")"; done
check "no error logged" lacks 'Error' "$log"
if [ $fail -ne 0 ]; then
  tail -n 30 "$log" "$box/err.txt" 2>/dev/null
  exit 1
fi

# 1. The loading screen: the 800 x 450 picture centred at (240, 135), black around it; the cover
# (592 x 24 at (104, 384) of the picture) hides the whole of the bar's yellow inside its frame.
read -r n l t r b < <(probe match "$(f loading)" 0 0 1280 720 "$night")
check "the loading picture's night sky fills the centred 800 x 450 ($n pixels in $l,$t-$r,$b)" \
  test "$l $t $r $b" = "240 135 1040 585" -a "$n" -ge 250000
read -r n _ < <(probe match "$(f loading)" 0 0 1280 720 0,0,0,0)
check "the screen around the loading picture is black ($n pixels)" test "$n" -eq $((1280 * 720 - 800 * 450))
read -r n l t r b < <(probe match "$(f loading)" 330 500 950 560 "$cover")
check "the bar's cover is drawn whole at the start of loading ($n pixels in $l,$t-$r,$b)" \
  test "$n $l $t $r $b" = "14208 344 519 936 543"
read -r n _ < <(probe match "$(f loading)" 330 500 950 560 "$yellow")
check "nothing of the bar's yellow shows at step 0 ($n pixels)" test "$n" -eq 0
read -r n l t r b < <(probe match "$(f loading)" 330 500 950 560 "$frame")
check "the bar's frame surrounds the cover ($l,$t-$r,$b)" test "$l $t $r $b" = "340 515 940 547"

# 2. The key action and the controller button: each has Wren say her own line. The lighthouse
# line is the longer one and reaches past x = 800; the boat's line stays left of it.
lines() {  # lines FRAME: the lamp-yellow pixels of Wren's lines left and right of x = 780
  local left right
  read -r left _ < <(probe match "$(f "$1")" 0 470 780 510 "$speech")
  read -r right _ < <(probe match "$(f "$1")" 800 470 1280 510 "$speech")
  echo "$left $right"
}
read -r left right < <(lines start)
check "Wren is silent at first ($left, $right lamp-yellow pixels)" test "$left" -le 10 -a "$right" -le 10
read -r left right < <(lines key)
check "L has Wren say the lighthouse line ($left, $right lamp-yellow pixels)" \
  test "$left" -ge 1000 -a "$right" -ge 300
read -r left right < <(lines key-ended)
check "a click ends the line ($left, $right)" test "$left" -le 10 -a "$right" -le 10
read -r left right < <(lines pad)
check "the controller's A button has Wren say the boat line ($left, $right lamp-yellow pixels)" \
  test "$left" -ge 1000 -a "$right" -le 10
read -r left right < <(lines pad-ended)
check "a click ends that line too ($left, $right)" test "$left" -le 10 -a "$right" -le 10
check "the test controller stands in" grep -q 'Test hook: the test controller "Test Controller" stands in' "$log"
check "start-up opened the test controller" grep -q "Added controller: Test Controller" "$log"
check "the key action ran once" test "$(grep -c "Demo: key L, Wren looks at the lighthouse" "$log")" -eq 1
check "the controller's action ran once" \
  test "$(grep -c "Demo: controller A, Wren looks out for the boat" "$log")" -eq 1

# 3. Scrolling. The view's scroll x is where the tower's left edge (x 1000 in the picture) went.
scroll_of() {  # scroll_of FRAME: the view's scroll x read from the tower, or "none"
  local n l
  read -r n l _ < <(probe match "$(f "$1")" 0 410 1280 430 "$red")
  if [ "$n" -ge 600 ] 2>/dev/null; then echo $((1000 - l)); else echo none; fi
}
wren_x() {  # wren_x FRAME: the x of Wren's feet on the screen (her scarf's middle), or "none"
  local n l t r b
  read -r n l t r b < <(probe match "$(f "$1")" 0 440 1280 640 "$scarf")
  if [ "$n" -ge 80 ] 2>/dev/null && [ $((r - l)) -le 24 ]; then echo $(((l + r) / 2)); else echo none; fi
}
start=$(scroll_of start)
check "the view starts at the left of the Harbour (scroll $start)" test "$start" = 0
read -r n _ < <(probe match "$(f start)" 0 520 1280 560 "$bollard")
check "the bollards beyond the first screen are not shown at first ($n bollard pixels)" test "$n" -eq 0
# On the way: the view never goes back, moves at most 100 px (250 px/s) in ten passes, and is
# caught between its ends at least twice.
previous=
between=0
steady=1
for p in $passes; do
  s=$(scroll_of "scroll-$p")
  if [ "$s" = none ] || { [ -n "$previous" ] && { [ "$s" -lt "$previous" ] || [ $((s - previous)) -gt 100 ]; }; }; then
    steady=0
    echo "scroll-$p: scroll $s after $previous"
  fi
  [ "$s" != none ] && [ "$s" -gt 0 ] && [ "$s" -lt 630 ] && between=$((between + 1))
  [ "$s" != none ] && previous=$s
done
check "the view follows her step by step, at most 100 px in ten passes" test "$steady" -eq 1
check "the view is on its way in at least two dumps ($between)" test "$between" -ge 2
scrolled=$(scroll_of scrolled)
x=$(wren_x scrolled)
check "walking to the right edge scrolled the view until she stands in its middle (scroll $scrolled)" \
  test "$scrolled" = 630
check "she stands in the middle of the view (at $x on the screen: 1270 in the Harbour)" test "$x" = 640
read -r n l _ < <(probe match "$(f scrolled)" 0 520 1280 560 "$bollard")
check "the bollards (from x 1376 in the Harbour) came into view with the scroll ($n bollard pixels from $l)" \
  test "$n" -ge 1000 -a "$l" -eq $((1376 - scrolled))
# The lighthouse door (an object of the scene, its planks at x 1019 to 1041 in the Harbour) moves
# with the view as the tower does.
for fr in start scrolled; do
  s=$(scroll_of "$fr")
  read -r n l _ < <(probe match "$(f "$fr")" 0 496 1280 540 "$door")
  check "the lighthouse door stays at the tower's foot in $fr ($n pixels from $l at scroll $s)" \
    test "$n" -ge 600 -a "$l" = $((1019 - s))
done
# Walking on: the view stops at the Harbour's right edge (1920 - 1280), the harbour wall at the
# screen's right, while she walks on past the middle.
far=$(scroll_of far)
x=$(wren_x far)
check "the view stops at the Harbour's right edge (scroll $far)" test "$far" = 640
check "she walked on past the middle (at $x on the screen: 1730 in the Harbour)" test "$x" = 1090
read -r n l _ < <(probe match "$(f far)" 1100 470 1280 520 "$wall")
check "the harbour wall (x 1860 in the Harbour) stands at the right ($n pixels from $l)" \
  test "$n" -ge 1000 -a "$l" -eq $((1860 - far))

probe_stop
[ $fail -eq 0 ] && echo "demo controls: all checks passed"
exit $fail
