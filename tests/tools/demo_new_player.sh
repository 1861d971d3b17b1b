#!/usr/bin/env bash
# Whole-program run of the demo played as a new player would play it, with the wrong ideas a new
# player has on the way: one scripted run of the player (videos on, the intro off in config.ini,
# 40 ms per main-loop pass, a fixed seed) in its own HOME and XDG folders; Wren's replies are read
# back from the dumped frames (tests/tools/ppm_probe.py) by their colour and their width, which is
# that of the expected line in her font (DejaVu Sans, 26 pixels; tests/tools/text_width.py), and
# the start script's notes from the messages log:
# - every verb has a reply where nothing else answers: "Talk to" the barrel, the crane and the sea
#   ("It doesn't answer."), "Look at" the sky ("Nothing special about it."), "Use lamp oil with Wren"
#   ("That won't work."); once Wren has replied, the verb is no longer lit;
# - looking at what a newcomer looks at on the Harbour has Wren say a line of its own (not walk
#   there without a word): the crates, the tavern's roof, herself and the quay between the things
#   on it; talking to the gulls has its own answer; and the tavern door names no one she has not
#   met ("The Anchor tavern. The lighthouse keeper must be inside.");
# - talking to Wren herself and using her have lines of her own, and talking to the bare quay and
#   using it her replies for those verbs, where she stands (not a few steps without a word); after
#   each the verb is no longer lit; looking at the sea has her say a line of its own, and talking
#   to it, using it and using the rope with it her replies, where she stands (not walk to the
#   water's edge first);
# - the likely wrong ideas have their own lines: "Use rope with crane", "Use lamp oil with lamp"
#   ("A lamp needs a wick before oil will burn."), "Use rope with lamp";
# - the hint key (H) with Odo's key in hand (the lighthouse door still shut) points to the door;
# - after the ending the menu offers a new game where it offered "Continue", and its button lights
#   up under the pointer as the others do; its line of keys leaves out H and L, which do nothing
#   there, and the first click on it after them starts the game from its beginning (the rope back
#   on the crates, the inventory empty); the menu opened afterwards offers "Continue" again and
#   names H and L again.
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
data="$box/data/Kestrune/Kestrune Demo"
log="$data/messages.log"
mkdir -p "$data"
printf 'Intro = No\n' >"$data/config.ini"

LAMP=255,210,80,6         # Wren's lines (lamp yellow)
TAVERN_LAMP=255,210,80,50 # her lines in the Tavern, which its vignette darkens away from the middle
ROPE=196,152,84,12        # the rope, on the crates and in the inventory
QUAY=110,110,115,10       # the quay's grey
WHITE=235,235,240,2       # the menu's labels
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

# The inputs, each some passes (of 40 ms) after the one before. The verb bar's look, use and talk
# icons are at (80, 678), (220, 678) and (360, 685), its empty middle at (500, 700) (a click there
# ends a line and walks no one); the inventory's slots at x 695, 781 and 867 (y 685), the items in
# the game's order (rope, key, lamp oil, wick; the key stays in the lighthouse door's lock). On the
# Harbour the crates (240, 570), the tavern's
# roof (100, 438), Wren at the quay steps (176, 560), the quay (450, 610) and the gulls (640, 120).
# The tavern door (100, 500), Odo (800, 420), the
# dialog's line for the key (500, 164), the barrel (1040, 430) and the doorway (100, 350); the
# rope (285, 590), the crane (650, 377), the sea (700, 480) and the lighthouse door (1030, 518);
# the lamp (640, 400) and Wren beside it (560, 545) in the lamp room; in the menu its first button
# (260, 166).
pass=0
at() { pass=$((pass + $1)); shift; echo "$pass $*"; }
{
  at 3 move 640 300
  at 4 key escape
  at 10 dump menu-first.ppm
  at 2 click 260 166
  # A verb on a place of the Harbour, the line's frame, and a click that ends the line.
  first=4
  for step in "80 678 240 570 look-crates" "80 678 100 438 look-roof" "80 678 176 560 look-wren" \
    "80 678 450 610 look-quay" "360 685 176 560 talk-wren" "220 678 176 560 use-wren" "360 685 450 610 talk-quay" \
    "220 678 450 610 use-quay" "80 678 700 480 look-sea" "360 685 700 480 talk-sea" "220 678 700 480 use-sea" \
    "360 685 640 120 talk-gulls" "80 678 100 500 look-door"; do
    read -r vx vy x y name <<<"$step"
    at "$first" click "$vx" "$vy"
    at 2 click "$x" "$y"
    at 2 move 640 300
    at 8 dump "$name.ppm"
    at 2 click 500 700
    first=2
  done
  at 4 move 100 500
  at 3 click 100 500
  at 34 click 360 685
  ask_odo_for_key
  at 30 click 220 678
  at 2 click 1040 430
  at 2 move 640 300
  at 73 click 500 700
  at 2 click 360 685
  at 2 click 1040 430
  at 2 move 640 300
  at 6 dump talk-barrel.ppm
  at 2 click 500 700
  at 3 click 100 350
  at 2 move 640 300
  at 168 click 220 678
  at 2 click 285 590
  at 2 move 640 300
  at 49 click 500 700
  at 3 key h
  at 8 dump hint.ppm
  at 2 click 500 700
  at 2 click 220 678
  at 2 click 695 685
  at 2 click 700 480
  at 2 move 640 300
  at 8 dump rope-sea.ppm
  at 2 click 500 700
  at 2 click 220 678
  at 2 click 695 685
  at 2 click 650 377
  at 2 move 640 300
  at 50 dump rope-crane.ppm
  at 2 click 500 700
  at 2 click 360 685
  at 2 move 650 377
  at 4 dump talking.ppm
  at 2 click 650 377
  at 2 move 640 300
  at 8 dump talk-crane.ppm
  at 30 dump talk-crane-after.ppm
  at 2 click 500 700
  at 2 click 360 685
  at 2 click 700 480
  at 2 move 640 300
  at 8 dump talk-sea-crane.ppm
  at 44 click 500 700
  at 2 click 80 678
  at 2 click 200 60
  at 2 move 640 300
  at 8 dump look-sky.ppm
  at 2 click 500 700
  at 2 click 220 678
  at 2 click 781 685
  at 2 click 1030 518
  at 2 move 640 300
  at 139 click 500 700
  at 55 click 500 700
  at 40 click 220 678
  at 2 click 781 685
  at 2 click 640 400
  at 2 move 640 250
  at 60 dump oil-lamp.ppm
  at 2 click 500 700
  at 2 click 220 678
  at 2 click 695 685
  at 2 click 640 400
  at 2 move 640 250
  at 8 dump rope-lamp.ppm
  at 2 click 500 700
  at 2 click 220 678
  at 2 click 781 685
  at 2 click 560 545
  at 2 move 640 250
  at 8 dump oil-wren.ppm
  at 2 click 500 700
  at 2 click 220 678
  at 2 click 781 685
  at 2 click 695 685
  at 2 move 640 250
  at 8 click 500 700
  at 3 click 220 678
  at 2 click 695 685
  at 2 click 640 400
  at 2 move 640 250
  at 54 click 500 700
  at 40 click 500 700
  at 160 dump menu-ending.ppm
  at 2 move 260 166
  at 6 dump hover-new-game.ppm
  at 2 key h
  at 2 key l
  at 2 click 260 166
  at 2 move 640 300
  at 36 dump new-game.ppm
  at 2 key escape
  at 10 dump menu-again.ppm
  at 2 quit
} >"$box/script.txt"
frames="menu-first look-crates look-roof look-wren look-quay talk-wren use-wren talk-quay use-quay look-sea talk-sea use-sea
  talk-gulls look-door talk-barrel hint rope-sea rope-crane talking talk-crane talk-crane-after talk-sea-crane look-sky
  oil-lamp rope-lamp oil-wren menu-ending hover-new-game new-game menu-again"

demo_scripted_run 11 "$player" -w "$demo"
probe_start

# Every line Wren may say here, and its width in her font.
lines=("It doesn't answer." "Nothing special about it." "That won't work." "The crane has rope enough of its own."
  "A lamp needs a wick before oil will burn." "Dry rope won't burn for long. Soaked in oil, though..."
  "Dry and thick. Soaked in lamp oil, it would burn like a wick." "Dry, strong and long enough to climb with."
  "Odo's key should open the lighthouse door.")
mapfile -t widths < <(python3 "$here/text_width.py" "$font" 26 "${lines[@]}")
# says FRAME "LINE" [Y0 Y1 COLOUR]: Wren's line in the band Y0..Y1 (default 440 to 530) is the
# given one: its width is between 90 and 100 percent of the line's (the drawn line ends without the
# last letter's spacing) and nearer to it than to any other line's.
says() { line_said "$1" "$2" "${3:-440}" "${4:-530}" "${5:-$LAMP}"; }
# told FRAME "LINE" OTHER...: as says, LINE told apart from the OTHER lines alone (line_said reads
# this function's lines and widths).
told() {
  local frame=$1 lines=("${@:2}") widths
  mapfile -t widths < <(python3 "$here/text_width.py" "$font" 26 "${lines[@]}")
  line_said "$frame" "$2" 440 530 "$LAMP"
}
lit() { region_count "$(f "$1")" "$2" 657 $(($2 + 120)) 713 "$LAMP"; }  # lit FRAME X0: yellow pixels of a verb icon

# 1. Replies where nothing else answers, one for each verb.
check "\"Talk to barrel\": Wren replies \"It doesn't answer.\"" says talk-barrel "It doesn't answer." 430 470 "$TAVERN_LAMP"
n=$(lit talking 300)
check "the talk verb is lit while it is in use ($n yellow pixels)" at_least "$n" 1000
check "\"Talk to crane\": Wren replies \"It doesn't answer.\"" says talk-crane "It doesn't answer."
n=$(lit talk-crane-after 300)
check "after her reply the talk verb is no longer lit ($n yellow pixels)" at_most "$n" 0
check "\"Talk to sea\" by the crane: \"It doesn't answer.\"" says talk-sea-crane "It doesn't answer."
check "\"Look at\" the sky: \"Nothing special about it.\"" says look-sky "Nothing special about it."
check "\"Use lamp oil with Wren\" (herself): \"That won't work.\"" says oil-wren "That won't work."
for frame in talk-sea-crane look-sky oil-wren; do
  n=$(($(lit "$frame" 20) + $(lit "$frame" 160) + $(lit "$frame" 300)))
  check "after the reply in $frame no verb is lit ($n yellow pixels)" at_most "$n" 0
done

# 1b. What a newcomer looks at on the Harbour, and the gulls talked to.
nothing="Nothing special about it."
check "\"Look at crates\": Wren says what they are" told look-crates "Fish crates, empty. They wait for the boat's catch." "$nothing"
check "\"Look at roof\": the tavern's roof" told look-roof "The tavern's roof, tarred against the sea wind." "$nothing"
check "\"Look at Wren\": she says who she is" told look-wren "That's me, Wren. Cold hands, but that lamp won't light itself." "$nothing"
check "\"Look at\" the quay: her line for it" told look-quay "The quay, wet with spray. The boat will tie up here tonight." "$nothing"
check "the log says she looks at the quay" grep -q 'Demo: Look at the quay' "$log"
n=$(lit look-quay 20)
check "after her line on the quay the look verb is no longer lit ($n yellow pixels)" at_most "$n" 0
check "\"Talk to Wren\": she has a line for herself" \
  told talk-wren "Talking to myself won't get anything done." "It doesn't answer."
check "\"Use Wren\": she has a line for herself" \
  told use-wren "Me? I'd rather put my hands to something useful." "That won't work."
check "\"Talk to\" the quay: \"It doesn't answer.\"" says talk-quay "It doesn't answer."
check "\"Use\" on the quay: \"That won't work.\"" says use-quay "That won't work."
check "the log says she talks to nothing and uses nothing" \
  bash -c 'grep -q "Demo: Talk to nothing" "$1" && grep -q "Demo: Use nothing" "$1"' _ "$log"
scarf=246,200,72,10 hair=92,58,40,10  # Wren's colours, for wren_feet (make_wren_frames.py)
check "\"Look at sea\": a line of its own" told look-sea "Cold, dark water, all the way out to the boat." "$nothing"
check "\"Talk to sea\": \"It doesn't answer.\"" says talk-sea "It doesn't answer."
check "\"Use\" on the sea: \"That won't work.\"" says use-sea "That won't work."
for frame in talk-wren use-wren talk-quay use-quay look-sea talk-sea use-sea; do
  n=$(($(lit "$frame" 20) + $(lit "$frame" 160) + $(lit "$frame" 300)))
  check "after her reply in $frame no verb is lit ($n yellow pixels)" at_most "$n" 0
  feet=$(wren_feet "$(f "$frame")" 0 512 1280 650)  # below her line
  check "$frame: she answers where she stands, at the quay steps (her feet at $feet)" near "$feet" 176 594 6
done
check "\"Talk to gulls\": they only screech back" told talk-gulls "They only screech back at me." "It doesn't answer."
check "the tavern door names no one she has not met" \
  told look-door "The Anchor tavern. The lighthouse keeper must be inside." "The Anchor tavern. Odo must be inside."

# 2. The likely wrong ideas, each with its own line.
check "\"Use rope with crane\": \"The crane has rope enough of its own.\"" \
  says rope-crane "The crane has rope enough of its own."
check "\"Use lamp oil with lamp\": \"A lamp needs a wick before oil will burn.\"" \
  says oil-lamp "A lamp needs a wick before oil will burn."
check "\"Use rope with lamp\": \"Dry rope won't burn for long. Soaked in oil, though...\"" \
  says rope-lamp "Dry rope won't burn for long. Soaked in oil, though..."

# 3. The hint with Odo's key in hand points to the lighthouse door.
check "the hint key has Wren think of the key" grep -q 'Demo: hint Think of the key' "$log"
check "her line about the key: \"Odo's key should open the lighthouse door.\"" \
  says hint "Odo's key should open the lighthouse door."
# "Use rope with sea" is answered where she stands, by the crates where she took the rope.
check "\"Use rope with sea\": \"That won't work.\"" says rope-sea "That won't work."
feet=$(wren_feet "$(f hint)" 0 512 1280 650)
check "she answers where she stands (her feet at $(wren_feet "$(f rope-sea)" 0 512 1280 650), before at $feet)" \
  near "$(wren_feet "$(f rope-sea)" 0 512 1280 650)" "${feet% *}" "${feet#* }" 6
n=$(region_count "$(f rope-sea)" 660 658 730 712 "$ROPE")
check "and keeps the rope ($n rope pixels in the first slot)" at_least "$n" 200

# 4. The story's end: the menu offers a new game, which starts the game again.
label() { probe shape "$(f "$1")" 100 140 420 192 "$WHITE"; }
read -r n1 first < <(label menu-first)
read -r n2 ending < <(label menu-ending)
read -r n3 again < <(label menu-again)
check "the ending ends in the menu: its title" test "$(region_count "$(f menu-ending)" 100 40 760 82 255,210,80,2)" -ge 2000
check "after the ending the menu's first button no longer reads as before ($n2 label pixels, before $n1)" \
  test "$n1" -ge 300 -a "$n2" -ge 300 -a "$ending" != "$first"
n=$(($(region_count "$(f hover-new-game)" 100 140 420 143 255,210,80,2) +
  $(region_count "$(f hover-new-game)" 100 189 420 192 255,210,80,2)))
check "the pointer over the new game's button lights up its frame ($n yellow pixels)" at_least "$n" 1800
# The line of keys at the menu's bottom, from x 100, 12 pixels a character: "KEYS  " to x 172, then
# "H HINT  L LIGHTHOUSE  " to x 436 and "F5 QUICK SAVE  F9 QUICK LOAD" to x 770. After the ending
# the line is "KEYS  " and the F5 and F9 part, which then stands from x 172 to 506.
KEYS=170,175,200,4
keys() { probe shape "$(f "$1")" "$2" 660 "$3" 682 "$KEYS"; }  # keys FRAME X0 X1: "COUNT DIGEST"
read -r n1 start1 < <(keys menu-first 100 172)
read -r n2 start2 < <(keys menu-ending 100 172)
read -r n3 f1 < <(keys menu-first 436 772)
read -r n4 f2 < <(keys menu-ending 172 508)
n5=$(region_count "$(f menu-ending)" 508 660 800 682 "$KEYS")
check "after the ending the line of keys names F5 and F9 right after \"KEYS\" ($n4 pixels, as many as in the first menu's $n3), nothing after them ($n5)" \
  test "$n1" -ge 100 -a "$n3" -ge 300 -a "$start2" = "$start1" -a "$f2" = "$f1" -a "$n5" -eq 0
check "H and L do nothing in that menu" \
  bash -c 'grep -q "Demo: key H does nothing in the menu" "$1" && grep -q "Demo: key L does nothing in the menu" "$1"' _ "$log"
read -r _ again < <(keys menu-again 100 800)
read -r _ first < <(keys menu-first 100 800)
check "the menu opened in the new game names H and L again: its line of keys is the first menu's" test "$again" = "$first"
check "the ending plays, and then the new game begins" awk '/Demo: the ending plays/ { ended = 1 }
  /Demo: a new game begins/ { if (ended) found = 1 } END { exit !found }' "$log"
check "the menu's first button begins a new game" grep -q 'Demo: a new game begins' "$log"
check "the new game is loaded" grep -q 'Savegame loaded' "$log"
n=$(region_count "$(f new-game)" 262 576 306 602 "$ROPE")
check "the new game begins at the beginning: the rope lies on the crates again ($n rope pixels)" at_least "$n" 100
n=$(region_count "$(f new-game)" 660 658 1160 712 "$ROPE" 170,140,55,40 70,130,150,12)
check "and the inventory is empty ($n item pixels)" at_most "$n" 0
n=$(region_count "$(f new-game)" 0 570 1280 646 "$QUAY")
check "on the Harbour's quay ($n quay pixels)" at_least "$n" 40000
check "the menu opened in the new game offers \"Continue\" again ($n3 label pixels)" test "$again" = "$first"

probe_stop
[ $fail -eq 0 ] && echo "demo new player: all checks passed"
exit $fail
