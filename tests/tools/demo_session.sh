# The run folder, the frame reader and Wren's place for the demo's whole-program tests; source it
# after player_run.sh.
#
#   demo_box [FOLDER...]      a fresh run folder $box with the home, data and config folders the
#                             player gets as HOME and XDG folders, and FOLDER... (default: work)
#                             to run it in; the player's environment is exported. The folder is
#                             removed when the script ends, unless KES_KEEP_BOX=1 keeps it.
#   demo_player FOLDER OUT ERR COMMAND...
#                             player_run COMMAND... in $box/FOLDER with the box's HOME and
#                             XDG folders, its output into OUT and ERR; returns the exit status.
#                             Variables given before it (KES_TEST_*) reach the player.
#   demo_player_alone NAME COMMAND...
#                             the same for a run with folders of its own: $box/NAME holds its
#                             home, data, config and work folders; its output goes into
#                             $box/NAME.out and $box/NAME.err; returns the exit status.
#   log_of NAME               the messages.log of that run
#   probe_start, probe_stop   start and stop one ppm_probe.py reader for all the questions
#   probe COMMAND ARGS...     the reader's answer line (errors are also told on stderr)
#   f NAME                    the path of the frame NAME.ppm dumped into $box/work
#   region_count FILE X0 Y0 X1 Y1 COLOUR
#                             how many pixels of the region match the colour (the reader's match;
#                             0 when it could not answer)
#   at_least N M, at_most N M whether N >= M, N <= M
#   quick_note FRAME ["TEXT"] the quick-save note at the top left of the frame dump FRAME: with
#                             TEXT, whether it says TEXT; without, whether there is none (below)
#   note_widths TEXT...       measures the notes' texts at once for the quick_note calls to come
#   wren_feet FILE X0 Y0 X1 Y1, wren_facing FILE "X Y", near "X Y" X Y TOLERANCE: see below.

demo_box() {
  export KES_MESSAGEBOX_TO_LOG=1 ALSOFT_DRIVERS=null
  # Mesa's driver leaks what LeakSanitizer cannot name once it is unloaded.
  export ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:abort_on_error=0
  box=$(mktemp -d)
  trap 'kes_player_cleanup; [ -n "${KES_KEEP_BOX:-}" ] && echo "kept $box" || rm -rf "$box"' EXIT
  local folder
  mkdir -p "$box/home" "$box/data" "$box/config"
  for folder in "${@:-work}"; do mkdir -p "$box/$folder"; done
}

demo_player() {
  local folder=$1 out=$2 err=$3
  shift 3
  (
    cd "$box/$folder" || exit 1
    HOME=$box/home XDG_DATA_HOME=$box/data XDG_CONFIG_HOME=$box/config \
      player_run "$@" >"$out" 2>"$err"
  )
}

# demo_scripted_run SEED COMMAND...: one run in the folder "work" with the script $box/script.txt,
# stepped by the frame clock (40 ms a pass) with the random seed SEED. The run must end by its
# script's quit with exit 0, dump every frame named in $frames and log no error in $log; if not,
# the log's end is shown and the test ends here.
demo_scripted_run() {
  local seed=$1 rc
  shift
  KES_TEST_FRAME_MS=40 KES_TEST_SEED=$seed KES_TEST_SCRIPT=$box/script.txt \
    demo_player work "$box/out.txt" "$box/err.txt" "$@"
  rc=$?
  check "the run ends by the script's quit with exit 0 (got $rc)" test "$rc" -eq 0
  for name in $frames; do check "$name.ppm dumped" test -s "$(f "$name")"; done
  check "no error logged" lacks 'Error' "$log"
  if [ $fail -ne 0 ]; then
    tail -n 30 "$log" "$box/err.txt" 2>/dev/null
    exit 1
  fi
}

demo_player_alone() {
  local name=$1
  shift
  mkdir -p "$box/$name/home" "$box/$name/data" "$box/$name/config" "$box/$name/work"
  (
    cd "$box/$name/work" || exit 1
    HOME=$box/$name/home XDG_DATA_HOME=$box/$name/data XDG_CONFIG_HOME=$box/$name/config \
      player_run "$@" >"$box/$name.out" 2>"$box/$name.err"
  )
}
# ask_odo_for_key: the inputs, through the calling script's at, that with the talk verb chosen in the
# Tavern wake Odo (800, 420), click through his first line, choose the dialog's line for the key
# (500, 164) and click through his answer.
ask_odo_for_key() {
  at 2 move 800 420
  at 3 click 800 420
  at 81 click 500 700
  at 10 click 500 700
  at 6 move 500 164
  at 4 click 500 164
  at 4 click 500 700
  at 10 click 500 700
}

log_of() { echo "$box/$1/data/Kestrune/Kestrune Demo/messages.log"; }

# One reader of the dumps for all the questions: it reads each picture once.
# (bash closes a coprocess's own descriptors in nested subshells; copies of them stay open).
probe_start() {
  coproc PROBE { python3 "$(dirname "${BASH_SOURCE[0]}")/ppm_probe.py" serve; }
  exec 8>&"${PROBE[1]}" 9<&"${PROBE[0]}"
}
probe_stop() {
  exec 8>&-
  eval "exec ${PROBE[1]}>&-"
  wait "$PROBE_PID" 2>/dev/null
}
probe() {  # probe COMMAND ARGS...: the answer line of ppm_probe.py
  local line
  echo "$*" >&8
  read -r line <&9 || line="error: the probe ended"
  case $line in error:*) echo "probe $1: $line" >&2 ;; esac
  echo "$line"
}
f() { echo "$box/work/$1.ppm"; }
region_count() { local n; read -r n _ < <(probe match "$@"); echo "${n:-0}"; }
at_least() { test "$1" -ge "$2"; }
at_most() { test "$1" -le "$2"; }
# The demo's quick-save note (F5, F9) stands at the top left, white letters in a dark outline (the
# probe's "outlined"): it says TEXT when it starts at x 10 or further right and is as wide as TEXT in
# the action-text font (DejaVu Sans at 24 pixels, tests/tools/text_width.py), give or take the last
# letter's spacing, which the drawn text ends without; there is none when nothing light and
# outlined stands there. A letter whose ink starts left of where it is set (a T's bar) widens the
# drawn text by a pixel or two. The notes end before x 520; the region read ends at x 600, left of
# the action text of a cursor that rests at the top middle (640, 40).
declare -A kes_note_widths=()
note_widths() {  # note_widths TEXT...
  local texts=("$@") widths i
  mapfile -t widths < <(python3 "$(dirname "${BASH_SOURCE[0]}")/text_width.py" \
    /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 24 "${texts[@]}")
  for i in "${!texts[@]}"; do kes_note_widths[${texts[$i]}]=${widths[$i]:-0}; done
}
quick_note() {  # quick_note FRAME ["TEXT"]
  local n l r width
  read -r n l _ r _ < <(probe outlined "$(f "$1")" 0 0 600 56)
  if [ $# -lt 2 ]; then
    echo "  ($1: $n outlined pixels at the top left, no note expected)"
    test "${n:-1}" -eq 0
    return
  fi
  [ -n "${kes_note_widths[$2]:-}" ] || note_widths "$2"
  width=${kes_note_widths[$2]}
  echo "  ($1: $n outlined pixels from x $l to $r; \"$2\" sets $width)"
  [ "${n:-0}" -ge 100 ] && [ "$l" -ge 10 ] && [ $((r - l)) -ge $((width * 90 / 100)) ] && [ $((r - l)) -le $((width + 2)) ]
}

# Wren's place and facing, from her own colours (make_wren_frames.py), which the caller gives as
# $scarf and $hair. Her scarf is 20 x 6 pixels at full size, centred above her feet, and her
# boots end 2 pixels above them; she is drawn smaller at the back of the Harbour's quay and
# larger at its front, so her feet are found from the lowest boot pixel below the scarf (66
# pixels below the scarf's top at full size where no boot shows): "X Y" of her feet, or none.
wren_feet() {  # wren_feet FILE X0 Y0 X1 Y1
  local n l t r b bn bl bt br bb
  read -r n l t r b < <(probe match "$1" "$2" "$3" "$4" "$5" "$scarf")
  if ! [ "$n" -ge 70 ] 2>/dev/null || [ $((r - l)) -gt 24 ] || [ $((b - t)) -gt 8 ]; then
    echo "none"
    return
  fi
  read -r bn bl bt br bb < <(probe match "$1" $((l - 3)) $((t + 48)) $((r + 4)) $((t + 80)) 36,30,28,8)
  if [ "$bn" -ge 20 ] 2>/dev/null; then
    echo "$(((l + r) / 2)) $((bb + 2))"
  else
    echo "$(((l + r) / 2)) $((t + 66))"
  fi
}
# line_said FRAME "LINE" Y0 Y1 COLOUR...: Wren's line in the band Y0..Y1 of FRAME, in the probe's
# colours, is the given one of the caller's lines (the arrays "lines" and "widths", the widths in
# her font, tests/tools/text_width.py): its width is between 90 and 100 percent of the line's (the
# drawn line ends without the last letter's spacing) and, at 98 percent of it (what a line of
# hers is drawn as, give or take a pixel or two), nearer to it than to any other line's.
line_said() {
  local frame=$1 want=$2 y0=$3 y1=$4 n l r i expected=0 best=-1 d bestd=100000
  shift 4
  read -r n l _ r _ < <(probe match "$(f "$frame")" 0 "$y0" 1280 "$y1" "$@")
  if ! [ "${n:-0}" -ge 300 ] 2>/dev/null; then
    echo "  ($frame: no line of hers, $n pixels)"
    return 1
  fi
  for i in "${!lines[@]}"; do
    [ "${lines[$i]}" = "$want" ] && expected=${widths[$i]}
    d=$(((r - l) * 100 - widths[i] * 98))
    d=${d#-}
    [ "$d" -lt "$bestd" ] && bestd=$d best=$i
  done
  echo "  ($frame: a line $((r - l)) pixels wide, \"$want\" sets $expected; nearest \"${lines[$best]}\")"
  [ "${lines[$best]}" = "$want" ] && [ $((r - l)) -ge $((expected * 90 / 100)) ] && [ $((r - l)) -le "$expected" ]
}

near() {  # near "X Y" X Y TOLERANCE
  local x y
  read -r x y <<<"$1"
  [ "$x" != none ] && [ $((x > $2 ? x - $2 : $2 - x)) -le "$4" ] && [ $((y > $3 ? y - $3 : $3 - y)) -le "$4" ]
}
# Which way she faces, from her hair above her scarf: behind the face seen from the side, a fringe
# of about 100 pixels across the front, the whole head (about 300) from behind.
wren_facing() {  # wren_facing FILE "X Y"
  local x y n l t r b
  read -r x y <<<"$2"
  [ "$x" = none ] && { echo none; return; }
  read -r n l t r b < <(probe match "$1" $((x - 14)) $((y - 90)) $((x + 14)) $((y - 40)) "$scarf")
  if ! [ "$n" -ge 10 ] 2>/dev/null; then echo none; return; fi
  read -r n l _ r _ < <(probe match "$1" $((x - 12)) $((t - 26)) $((x + 12)) "$t" "$hair")
  if ! [ "$n" -ge 10 ] 2>/dev/null; then echo none
  elif [ $((l + r)) -lt $((2 * x - 4)) ]; then echo right
  elif [ $((l + r)) -gt $((2 * x + 4)) ]; then echo left
  elif [ "$n" -lt 200 ]; then echo front
  else echo back
  fi
}
