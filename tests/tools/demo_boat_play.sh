#!/usr/bin/env bash
# Whole-program check of the fishing boat far out on the Harbour's sea, a character drawn by a 3D
# model (the build's boat.obj, toon-shaded and outlined): the player runs the demo game (without
# its intro) under the scripted-run hooks and dumps frames that are read back region by region:
# - the boat's red hull and cream wheelhouse stand on the sea where its mooring is (330, 428), and
#   nothing of its red anywhere else over the sea or the sky;
# - what the Harbour draws besides it keeps its colours (the lighthouse with its lamp room still
#   dark, the crates, the quay, the verb bar), so the model's render passes leave the GL state as
#   the scene needs it;
# - with the look verb, the action text names the "fishing boat" over its hull, and nothing over
#   the sky between its mast and the bow (inside the model's picture, where nothing is drawn);
# - looking at it makes Wren say her line in her lamp-yellow font;
# - while its model is imported and its meshes converted, the window system's pointer shows the
#   wait shape, and afterwards it is hidden again in its default shape.
# Arguments: the player and the demo game.
set -u
player=$(realpath "$1")
demo=$(realpath "$2")
here=$(dirname "$0")
. "$here/player_run.sh"
. "$here/demo_session.sh"
fail=0
demo_box

# Frames are main-loop passes; the clock moves 20 ms with each. The look verb is at (80, 678); the
# action text starts 16 px right of the mouse.
cat >"$box/script.txt" <<SCRIPT
4 dump boat.ppm
6 click 80 678
8 move 362 385
12 dump gap.ppm
14 move 320 425
18 dump hover.ppm
20 click 320 425
44 dump says.ppm
46 quit
SCRIPT
KES_TEST_FRAME_MS=20 KES_TEST_SEED=7 KES_TEST_SCRIPT=$box/script.txt \
  demo_player work "$box/run.out" "$box/run.err" "$player" -w -nv "$demo"
rc=$?
log="$box/data/Kestrune/Kestrune Demo/messages.log"
check "the run ended by the script's quit with exit 0 (got $rc)" test "$rc" -eq 0
check "no error logged" lacks 'Error' "$log"
check "the boat's model was read" grep -q 'Model "demo/boat.obj" loaded successfully.' "$log"
# The import of the boat's model and the conversion of its meshes each show the window system's
# wait cursor, and each puts the pointer back hidden in its default shape, as the player keeps it
# (the game draws its own cursor). The test hook logs the pointer as SDL tells it at each change.
cursor=$(sed -n \
  -e 's/.*Test hook: the wait cursor begins: the system pointer is shown in the wait shape (.*/wait/p' \
  -e 's/.*Test hook: the wait cursor ends: the system pointer is hidden in the default shape (.*/back/p' \
  -e 's/.*Test hook: the wait cursor .*/other/p' \
  -e 's/.*Model "demo\/boat.obj" loaded successfully\. (.*/read/p' "$log" | tr '\n' ' ')
check "the boat's import and read each show the wait cursor and hide the pointer again (got: $cursor)" \
  test "${cursor% }" = "wait back wait back read"
for f in boat gap hover says; do check "$f.ppm dumped" test -s "$box/work/$f.ppm"; done
[ $fail -eq 0 ] || { cat "$box/run.err" "$log" 2>/dev/null | tail -30; exit 1; }

# 1. The boat on the sea, and the Harbour around it as the scene draws it.
python3 - "$(f boat)" "$(f says)" <<'PY'
import sys

def read_ppm(path):
    data = open(path, "rb").read()
    header = b"P6\n1280 720\n255\n"
    if not data.startswith(header):
        print(f"FAIL: {path} is not a 1280 x 720 frame")
        sys.exit(1)
    return data[len(header):]

def pixel(px, x, y):
    i = (y * 1280 + x) * 3
    return px[i], px[i + 1], px[i + 2]

# The hull's red under the dusk light: neither the sea, the sky, the spray nor the crates have it.
def hull(r, g, b):
    return r >= 90 and g <= 70 and b <= 70 and r - g >= 50

# The cream of the wheelhouse and the hull's band, lit but not white.
def cream(r, g, b):
    return r >= 150 and g >= 140 and b >= 100 and r - b >= 30 and max(r, g, b) < 235

fail = 0
for path in sys.argv[1:]:
    px = read_ppm(path)
    name = path.rsplit("/", 1)[-1]
    red = [(x, y) for y in range(300, 560) for x in range(0, 960) if hull(*pixel(px, x, y))]
    if len(red) < 300:
        print(f"FAIL: {name}: {len(red)} hull pixels over the sea, not 300 or more")
        fail = 1
    else:
        left, top = min(x for x, _ in red), min(y for _, y in red)
        right, bottom = max(x for x, _ in red), max(y for _, y in red)
        print(f"{name}: {len(red)} hull pixels in {left},{top}-{right},{bottom}")
        # The boat sits on the water at its mooring (330, 428): its hull just below the horizon.
        if not (275 <= left and right <= 385 and 405 <= top and bottom <= 445):
            print(f"FAIL: {name}: the hull's pixels reach {left},{top}-{right},{bottom}, "
                  "outside 275,405-385,445 around the mooring")
            fail = 1
    n = sum(cream(*pixel(px, x, y)) for y in range(370, 445) for x in range(275, 385))
    if n < 200:
        print(f"FAIL: {name}: {n} cream pixels of the wheelhouse and the band, not 200 or more")
        fail = 1
    # The rest of the Harbour as the scene draws it.
    for (x, y), want, what in (((1030, 150), (70, 80, 100), "the lighthouse's dark lamp room"),
                               ((1007, 170), (70, 80, 100), "the lamp room's edge"),
                               ((1010, 250), (170, 40, 40), "the lighthouse's red band"),
                               ((200, 605), (120, 80, 45), "a crate"),
                               ((640, 585), (110, 110, 115), "the quay"),
                               ((500, 700), (28, 34, 80), "the verb bar"),
                               ((660, 660), (110, 110, 115), "an inventory slot's frame")):
        got = pixel(px, x, y)
        if got != want:
            print(f"FAIL: {name}: {what} at ({x}, {y}) is {got}, not {want}")
            fail = 1
sys.exit(fail)
PY
check "the boat is drawn on the sea at its mooring, and the Harbour around it as before" test $? -eq 0

# 2. The boat's name under the cursor, only where the boat is drawn. The action text's letters are
# light with a dark outline (ppm_probe's "outlined"); "Look at" ends about 100 px right of the mouse.
outlined() { python3 "$here/ppm_probe.py" outlined "$@" | cut -d' ' -f1; }
n=$(outlined "$(f hover)" 440 410 640 460)
check "over the hull the action text names the fishing boat ($n outlined pixels)" test "${n:-0}" -ge 200
n=$(outlined "$(f gap)" 376 370 460 410)
check "between the mast and the bow the action text still reads \"Look at\" ($n outlined pixels)" \
  test "${n:-0}" -ge 100
n=$(outlined "$(f gap)" 476 370 680 410)
check "but names nothing there, where the model's picture is empty ($n outlined pixels)" test "${n:-1}" -eq 0

# 3. Looking at the boat: Wren says her line in lamp yellow.
yellow() {  # yellow FILE: lamp-yellow pixels (Wren's font) in the band where her lines stand
  python3 - "$1" <<'PY'
import sys
px = open(sys.argv[1], "rb").read()[16:]
n = 0
for y in range(440, 520):
    row = y * 1280 * 3
    for x in range(1280):
        r, g, b = px[row + 3 * x:row + 3 * x + 3]
        n += r >= 235 and 190 <= g <= 230 and b <= 120
print(n)
PY
}
n=$(yellow "$(f hover)")
check "Wren is silent before the boat is looked at ($n lamp-yellow pixels)" test "$n" -le 10
n=$(yellow "$(f says)")
check "looking at the boat makes Wren speak ($n lamp-yellow pixels)" test "$n" -ge 1000

[ $fail -eq 0 ] && echo "demo boat play: all checks passed"
exit $fail
