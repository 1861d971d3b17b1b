#!/usr/bin/env bash
# Whole-program check that the demo's lines and its action text keep a margin from the screen's
# edges: one scripted run of the player (no intro, 40 ms per main-loop pass, a fixed seed) in its
# own HOME and XDG folders; the dumped frames are read back region by region
# (tests/tools/ppm_probe.py):
# - the action text beside the cursor near the right edge ("Walk to", "Walk to lighthouse door")
#   stands on the cursor's left, clear of the cursor and of what it points at, and ends well before
#   the edge (white text outlined in black); its words stand apart (the outlined font's blank is as
#   wide as the face's);
# - at the top and the bottom edge (over the rope in the inventory) the action text keeps that
#   margin from the edge as well;
# - over the rope in the inventory the action text names a command only where a click does it:
#   with the walk verb, whose click does nothing there, it names the rope alone; with the look, talk
#   and use verbs it names the look, the talk and the use a click starts;
# - over the interfaces a click never walks: over the verb bar's empty middle, a verb, an empty
#   inventory slot and the strip below the slots the pointer says nothing;
# - Wren's first hint, said at the quay steps near the left edge, is longer than there is room
#   for on her left: it starts a margin from the left edge (her lamp-yellow line);
# - her next hint, said at the far right of the quay with the view scrolled to the Harbour's end,
#   ends a margin from the right edge.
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
log="$box/data/Kestrune/Kestrune Demo/messages.log"

LAMP=255,210,80,6 # Wren's lines (lamp yellow)
MARGIN=12         # the least margin the checks take (the game keeps about 16 pixels)

# The inputs: the use icon (220, 678) and the rope on the crates (285, 590), which Wren takes; the
# verb bar's empty middle (500, 700) ends a line; the cursor over the sky near the right edge
# (1200, 300), then over the lighthouse door (1030, 518) on the Harbour, at the top edge (640, 1)
# and at the bottom edge over the rope in the inventory's first slot (695, 710); over the verb
# bar's empty middle, the look icon (80, 678), the empty second slot (781, 685) and below the
# slots (900, 719); H; a walk to the right of the screen (1270, 600) and, once the view has
# scrolled, to the quay's end (1240, 600); at last, once a click has ended her line, the look, talk
# and use icons (80, 678), (360, 685) and (220, 678), each with the pointer over the rope, the
# first two clicked again to go back to walking.
cat >"$box/script.txt" <<SCRIPT
1 move 220 678
2 click 220 678
4 click 285 590
6 move 640 300
42 click 500 700
43 move 1200 300
46 dump action-sky.ppm
47 move 1030 518
50 dump action-right.ppm
51 move 640 1
54 dump action-top.ppm
55 move 695 710
58 dump action-bottom.ppm
59 move 500 700
62 dump bar-middle.ppm
63 move 80 678
66 dump bar-verb.ppm
67 move 781 685
70 dump bar-slot.ppm
71 move 900 719
74 dump bar-below.ppm
75 move 640 300
77 key h
86 dump line-left.ppm
88 click 500 700
92 click 1270 600
94 move 640 300
296 click 1240 600
298 move 640 300
406 key h
415 dump line-right.ppm
417 click 500 700
419 click 80 678
421 move 695 710
424 dump rope-look.ppm
425 click 80 678
427 click 360 685
429 move 695 710
432 dump rope-talk.ppm
433 click 360 685
435 click 220 678
437 move 695 710
440 dump rope-use.ppm
441 quit
SCRIPT
frames="action-sky action-right action-top action-bottom bar-middle bar-verb bar-slot bar-below line-left line-right
  rope-look rope-talk rope-use"

demo_scripted_run 11 "$player" -w -nv "$demo"
probe_start

# The cursor's cross reaches 12 pixels to either side of its position.
read -r n l _ r _ < <(probe outlined "$(f action-sky)" 800 280 1280 340)
check "the action text over the sky near the right edge is there ($n pixels)" test "${n:-0}" -ge 100
check "it stands on the cursor's left, clear of it (its last pixel at $((r - 1)), the cursor from 1188)" \
  test "${r:-1280}" -le 1188
read -r _ widest _ < <(probe gaps "$(f action-sky)" 800 280 1188 340 255,255,255,10)
check "its two words stand apart (the widest gap between its letters' white is ${widest:-0} pixels)" \
  test "${widest:-0}" -ge 9
read -r n l _ r _ < <(probe outlined "$(f action-right)" 700 490 1010 560)
check "the action text near the lighthouse door is there ($n pixels)" test "${n:-0}" -ge 200
# Its white letters, in their band (the sea's spray above and below is white too, in dots).
n=$(region_count "$(f action-right)" 1010 512 1280 552 255,255,255,10)
check "it stands on the cursor's left, over neither the cursor nor the door ($n white pixels right of 1010)" \
  at_most "$n" 20
check "it ends at least $MARGIN pixels before the right edge (its last pixel at $((r - 1)))" \
  test "${r:-1280}" -le $((1280 - MARGIN))
# With the pointer at the top edge (over the sky) and at the bottom edge (over the rope in the
# inventory), the action text keeps the margin from that edge too.
read -r n _ t _ _ < <(probe outlined "$(f action-top)" 600 0 1000 80)
check "the action text at the top edge is there ($n pixels)" test "${n:-0}" -ge 100
check "it starts at least $MARGIN pixels below the top edge (at $t)" test "${t:-0}" -ge "$MARGIN"
read -r n _ _ _ b < <(probe outlined "$(f action-bottom)" 700 620 1280 720)
check "the action text at the bottom edge is there ($n pixels)" test "${n:-0}" -ge 100
check "it ends at least $MARGIN pixels above the bottom edge (its last row at $((b - 1)))" \
  test "${b:-720}" -le $((720 - MARGIN))
check "Wren took the rope" grep -q 'Demo: Wren has the rope' "$log"
# Over the rope in the inventory, the action text with each verb: the walk verb's names the rope
# alone, the others' what their click does there (the rope in hand for the use verb). Its outlined
# letters, as wide as the text sets in the action-text font (DejaVu Sans at 24 pixels,
# tests/tools/text_width.py), give or take the last letter's spacing and a pixel of the outline.
while IFS=: read -r frame verb text; do
  width=$(python3 "$here/text_width.py" /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 24 "$text" </dev/null)
  read -r n l _ r _ < <(probe outlined "$(f "$frame")" 700 620 1280 720)
  check "over the rope with the $verb verb the action text says \"$text\" ($n pixels, $((r - l)) wide, sets $width)" \
    test "${n:-0}" -ge 100 -a $((r - l)) -ge $((width * 90 / 100)) -a $((r - l)) -le $((width + 2))
done <<'ROWS'
action-bottom:walk:rope
rope-look:look:Look at rope
rope-talk:talk:Talk to rope
rope-use:use:Use rope
ROWS
# Over the interfaces, where a click walks nowhere, nothing names a walk: no outlined letters in
# the strip and above it, where the action text would stand beside the cursor.
for place in middle verb slot below; do
  read -r n _ < <(probe outlined "$(f "bar-$place")" 0 600 1280 720)
  check "over the interfaces ($place) the pointer says nothing ($n outlined pixels)" test "${n:-1}" -eq 0
done
read -r n l _ r _ < <(probe match "$(f line-left)" 0 440 1280 530 "$LAMP")
check "Wren's hint at the left is there ($n pixels)" test "${n:-0}" -ge 1000
check "it starts at least $MARGIN pixels from the left edge (at $l)" test "${l:-0}" -ge "$MARGIN"
read -r n l _ r _ < <(probe match "$(f line-right)" 0 440 1280 530 "$LAMP")
check "Wren's hint at the right is there ($n pixels)" test "${n:-0}" -ge 1000
check "it ends at least $MARGIN pixels before the right edge (its last pixel at $((r - 1)))" \
  test "${r:-1280}" -le $((1280 - MARGIN))
check "the two hints were given" test "$(grep -c 'Demo: hint ' "$log")" -eq 2

probe_stop
[ $fail -eq 0 ] && echo "demo margins: all checks passed"
exit $fail
