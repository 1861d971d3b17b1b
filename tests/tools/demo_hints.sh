#!/usr/bin/env bash
# Whole-program check that the demo's hints lead a newcomer through the story: one scripted run of
# the player (no intro, 40 ms per main-loop pass, a fixed seed) in its own HOME and XDG folders;
# Wren's lines are read back from the dumped frames (tests/tools/ppm_probe.py) by their colour and
# their width in her font (DejaVu Sans, 26 pixels; tests/tools/text_width.py), and the hints from
# the messages log. H, the hint key:
# - at the start names the goal: the lighthouse must burn before the fishing boat comes home;
# - asked again, names Odo, who has the key and sleeps in the tavern; beside him in the tavern, that
#   she will wake him and ask for it;
# - with Odo's key in hand, names the key for the lighthouse door;
# - with the door open and the lamp room reached, names the lamp, whose tank is dry, and the oil in
#   Odo's barrel.
# H and L pressed while Wren walks to do something wait until she has done it: "Use" on the rope,
# then H on the way: she walks on, takes the rope, says so (the verb no longer lit) and then gives
# the hint; H twice, L and the controller's A on the way to the tavern door: she goes in, and says
# there each key's line in the order pressed, each once the one before it is done: first the hint
# (the one for beside Odo, once: the second H waits with the first), then that she cannot see the
# lighthouse from in the tavern, then that she cannot see the boat from in there either (not that
# it is still far out): no key is turned away. L pressed while she says the last of these lines waits
# as a key pressed during an earlier one would, and she says its line once that one is done. The
# controller's A on the way to the lighthouse door
# with the key: she unlocks it, pauses, goes up to the lamp room, and looks out for the boat only
# there.
# The menu names the game's keys (H, L, F5, F9) in a line at its bottom, and they do what it says:
# H and L in the menu go back to the lamp room, where Wren gives the hint and looks at the lamp. A
# key that does nothing in the menu (the controller's A) leaves its clicks alone: the first click
# on Quit ends the game.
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

LAMP=255,210,80,6         # Wren's lines (lamp yellow), and a lit verb
TAVERN_LAMP=255,210,80,50 # her lines in the Tavern, which its vignette darkens away from the middle
ROPE=196,152,84,12        # the rope item
CAP=36,44,70,4            # Odo's cap
KEYS=170,175,200,4        # the menu's line of keys
MENU_TITLE="100 40 760 82 255,210,80,2"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

# The inputs, each some passes (of 40 ms) after the one before: H; the verb bar's use icon at
# (220, 678), its talk icon at (360, 685) and its empty middle at (500, 700) (a click there ends a
# line); the inventory's second slot (the key, after the rope) at (781, 685). The rope on the crates (285, 590) and the tavern
# door (100, 500) on the Harbour; Odo (800, 420), the dialog's line for the key (500, 164) and the
# doorway (100, 350) in the Tavern; the lighthouse door (1030, 518) on the Harbour. The door opened,
# Wren climbs to the lamp room by herself. In the menu Quit is at (260, 376).
pass=0
at() { pass=$((pass + $1)); shift; echo "$pass $*"; }
{
  at 3 move 640 300
  at 1 click 220 678
  at 2 click 285 590
  at 2 move 640 300
  at 4 key h
  at 12 dump walking-h.ppm
  at 22 dump rope-line.ppm
  at 2 click 500 700
  at 9 dump hint-goal.ppm
  at 2 click 500 700
  at 4 key h
  at 9 dump hint-odo.ppm
  at 2 click 500 700
  at 4 move 100 500
  at 3 click 100 500
  at 4 key h
  at 1 key h
  at 1 key l
  at 1 controller button a
  at 45 dump hint-tavern.ppm
  at 2 click 500 700
  at 4 dump tavern-l.ppm
  at 2 click 500 700
  at 4 dump a-tavern.ppm
  at 1 key l
  at 1 click 500 700
  at 6 dump tavern-l-again.ppm
  at 2 click 500 700
  at 4 click 360 685
  ask_odo_for_key
  at 30 click 100 350
  at 2 move 640 300
  at 158 key h
  at 9 dump hint-key.ppm
  at 2 click 500 700
  at 4 click 220 678
  at 2 click 781 685
  at 2 click 1030 518
  at 2 move 640 300
  at 6 controller button a
  at 133 click 500 700
  at 55 click 500 700
  at 130 dump a-top.ppm
  at 2 click 500 700
  at 4 key h
  at 9 dump hint-lamp.ppm
  at 4 click 500 700
  at 4 key escape
  at 10 dump menu.ppm
  at 2 key h
  at 20 dump menu-h.ppm
  at 2 click 500 700
  at 4 key escape
  at 10 key l
  at 20 dump menu-l.ppm
  at 2 click 500 700
  at 4 key escape
  at 10 controller button a
  at 2 click 260 376
  at 20 dump late.ppm
  at 2 quit
} >"$box/script.txt"
frames="walking-h rope-line hint-goal hint-odo hint-tavern tavern-l a-tavern tavern-l-again hint-key a-top hint-lamp menu menu-h menu-l"

demo_scripted_run 11 "$player" -w -nv "$demo"
probe_start

lines=("The lighthouse must burn before the fishing boat comes home."
  "Odo the keeper has the key. He's asleep in the tavern."
  "That crane could lift a whole boat out of the water." "A coil of rope on the crates."
  "A good length of rope. I'll take it.")
mapfile -t widths < <(python3 "$here/text_width.py" "$font" 26 "${lines[@]}")
# says FRAME "LINE" Y0 Y1 [COLOUR]: Wren's line in the band Y0..Y1 is the given one: its width is
# between 90 and 100 percent of the line's (the drawn line ends without the last letter's spacing)
# and nearer to it than to any other line's.
says() { line_said "$1" "$2" "$3" "$4" "${5:-$LAMP}"; }
# told FRAME "LINE" Y0 Y1 COLOUR OTHER...: as says, LINE told apart from the OTHER lines alone.
told() {
  local frame=$1 y0=$3 y1=$4 colour=$5 lines=("$2" "${@:6}") widths
  mapfile -t widths < <(python3 "$here/text_width.py" "$font" 26 "${lines[@]}")
  line_said "$frame" "$2" "$y0" "$y1" "$colour"
}
lit() { region_count "$(f "$1")" "$2" 657 $(($2 + 120)) 713 "$LAMP"; }  # lit FRAME X0: yellow pixels of a verb icon
menu() { test "$(region_count "$(f "$1")" $MENU_TITLE)" -ge 2000; }
no_menu() { ! menu "$1"; }
logged_in_order() {  # logged_in_order TEXT...: the log has the texts in this order
  awk -v want="$(printf '%s\n' "$@")" 'BEGIN { n = split(want, w, "\n"); i = 1 }
    i <= n && index($0, w[i]) { i++ } END { exit i <= n }' "$log"
}

# 1. H while Wren walks to take the rope: she walks on, takes it, and the hint comes after.
n=$(lit walking-h 160)
check "H on the way to the rope: the use verb is still lit, she is on her way ($n yellow pixels)" at_least "$n" 1000
read -r n _ < <(probe match "$(f walking-h)" 0 440 1280 530 "$LAMP")
check "and she says nothing yet ($n pixels of a line)" at_most "$n" 0
check "she arrives, takes the rope and says so" says rope-line "A good length of rope. I'll take it." 470 520
n=$(region_count "$(f rope-line)" 660 658 730 712 "$ROPE")
check "the rope is in the inventory's first slot ($n rope pixels)" at_least "$n" 200
n=$(lit rope-line 160)
check "the use verb is no longer lit ($n yellow pixels)" at_most "$n" 0
check "the log: H waits, the rope is taken, then the hint" \
  logged_in_order 'Demo: key H waits until Wren has arrived' 'Demo: Wren has the rope' 'Demo: hint Think of the goal'
check "no verb was left to meet nothing" lacks 'Demo: Use nothing' "$log"
check "the first hint names the goal" says hint-goal "The lighthouse must burn before the fishing boat comes home." 470 520
check "the next one names Odo, who has the key" says hint-odo "Odo the keeper has the key. He's asleep in the tavern." 470 520

# 2. H, L, A and H on the way to the tavern door: she goes in, and says the first three lines there,
# in turn.
tavern_l="I can't see the lighthouse from in here. Its lamp is still dark."
tavern_hint="Odo the keeper has the key. I'll wake him and ask for it."
n=$(region_count "$(f hint-tavern)" 740 375 860 400 "$CAP")
check "the keys on the way to the tavern door: the door takes her in, where Odo sleeps ($n cap pixels)" at_least "$n" 200
check "there she first gives the hint, beside Odo: to wake him and ask" \
  told hint-tavern "$tavern_hint" 430 470 "$TAVERN_LAMP" "Odo the keeper has the key. He's asleep in the tavern." \
  "$tavern_l"
check "and once it is done, that she cannot see the lighthouse from there" \
  told tavern-l "$tavern_l" 430 470 "$TAVERN_LAMP" \
  "The lamp up there is dark. Someone has to light it before the boat comes home." "$tavern_hint"
check "and then, the controller's A, that she cannot see the boat from there" \
  told a-tavern "I can't see the boat from in here. She needs the light to find the harbour." 430 470 \
  "$TAVERN_LAMP" "The boat is still far out. It needs the light to find the harbour." "$tavern_l"
check "the log: H waits, the second H with it, L and A wait too, then the hint, Wren looks, and looks out" \
  logged_in_order 'Demo: key H waits until Wren has arrived' 'Demo: key H waits already' \
  'Demo: key L waits until Wren has arrived' 'Demo: key A waits until Wren has arrived' \
  'Demo: hint Think of Odo in the tavern' 'Demo: key L, Wren looks at the lighthouse' \
  'Demo: controller A, Wren looks out for the boat' 'Demo: hint Think of the key'
check "L pressed during the last of these lines waits until she is done, and she says its line then" \
  told tavern-l-again "$tavern_l" 430 470 "$TAVERN_LAMP" \
  "I can't see the boat from in here. She needs the light to find the harbour." "$tavern_hint"
check "the log: L waits while she looks out for the boat, then she looks at the lighthouse" \
  logged_in_order 'Demo: key L waits until Wren is done' 'Demo: controller A, Wren looks out for the boat' \
  'Demo: key L, Wren looks at the lighthouse' 'Demo: hint Think of the key'

# 3. With the key, and in the lamp room.
n=$(region_count "$(f a-top)" 0 0 1280 40 170,40,40,4)
check "A on the way to the lighthouse door: she unlocks it and climbs to the lamp room ($n red-band pixels)" at_least "$n" 40000
check "where she looks out for the boat" told a-top "The boat is still far out. It needs the light to find the harbour." \
  470 505 "$LAMP" "The boat is coming in. The light shows her the way."
check "the log: A waits, the door is unlocked, then Wren looks out" logged_in_order \
  'Demo: key A waits until Wren has arrived' 'Demo: Wren unlocks the lighthouse door' 'Demo: controller A, Wren looks out for the boat'
# These two lines are nearly as wide as each other: each is told from the other's frame.
lines=("Odo's key should open the lighthouse door." "The lighthouse must burn before the fishing boat comes home.")
mapfile -t widths < <(python3 "$here/text_width.py" "$font" 26 "${lines[@]}")
check "with the key in hand, the key for the lighthouse door" says hint-key "Odo's key should open the lighthouse door." 440 520
lines=("The lamp is dry. Odo's barrel holds lamp oil." "The lighthouse must burn before the fishing boat comes home."
  "Odo's key should open the lighthouse door.")
mapfile -t widths < <(python3 "$here/text_width.py" "$font" 26 "${lines[@]}")
check "up in the lamp room, the dry lamp and the oil in Odo's barrel" \
  says hint-lamp "The lamp is dry. Odo's barrel holds lamp oil." 470 505
check "the log has the hints in order" awk '/Demo: hint / { sub(/.*Demo: hint /, ""); sub(/ \(kesLua.*/, ""); got = got $0 "|" }
  END { exit got != "Think of the goal|Think of Odo|Think of Odo in the tavern|Think of the key|Think of the oil|Think of the oil|" }' "$log"

# 4. The menu's keys.
n=$(region_count "$(f menu)" 100 660 800 682 "$KEYS")
check "the menu names the keys in a line at its bottom ($n pixels)" at_least "$n" 500
check "H in the menu goes back to the lamp room" no_menu menu-h
check "where Wren gives the hint" says menu-h "The lamp is dry. Odo's barrel holds lamp oil." 470 505
check "L in the menu goes back to the lamp room" no_menu menu-l
check "where Wren looks at the dark lamp" told menu-l "There's the lamp, still dark. I have to light it before the boat comes home." \
  460 505 "$LAMP" "The lamp is dry. Odo's barrel holds lamp oil."
check "the log: the menu closes for H and for L" logged_in_order 'Demo: key H goes back to the game' \
  'Demo: the menu closes' 'Demo: key L goes back to the game' 'Demo: the menu closes'
check "the controller's A does nothing in the menu" grep -q 'Demo: key A does nothing in the menu' "$log"
check "after it the first click on Quit ends the game (no frame after it)" test ! -e "$(f late)"

probe_stop
[ $fail -eq 0 ] && echo "demo hints: all checks passed"
exit $fail
