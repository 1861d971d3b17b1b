#!/usr/bin/env bash
# Whole-program check of texture compression: the player runs the demo game twice in its own HOME
# and XDG folders, once plainly and once with "-tc" (pictures compressed to DXT5 on the GPU), and
# dumps the same presented frame (KES_TEST_FRAME_DUMP) of each run, on the same frame clock and
# seed, so that the gulls and the lamp's beam stand alike in both. The compressed frame must look
# the same within the compression's error, and the run must log no error.
# Arguments: the player and the demo game.
set -u
player=$(realpath "$1")
demo=$(realpath "$2")
. "$(dirname "$0")/player_run.sh"
fail=0
export KES_MESSAGEBOX_TO_LOG=1 ALSOFT_DRIVERS=null
# Mesa's driver leaks what LeakSanitizer cannot name once it is unloaded.
export ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:abort_on_error=0
box=$(mktemp -d)
trap 'kes_player_cleanup; rm -rf "$box"' EXIT
run() {  # run NAME [OPTIONS...]: the frame into $box/NAME.ppm, output into $box/NAME.out and .err
  local name=$1; shift
  mkdir -p "$box/$name/home" "$box/$name/data" "$box/$name/config" "$box/$name/work"
  (
    cd "$box/$name/work" || exit 1
    HOME=$box/$name/home XDG_DATA_HOME=$box/$name/data XDG_CONFIG_HOME=$box/$name/config \
      KES_TEST_FRAME_MS=20 KES_TEST_SEED=5 \
      KES_TEST_FRAME_DUMP=$box/$name.ppm KES_TEST_FRAME_DUMP_AT=8 player_start "$player" -w -nv "$@" "$demo" \
      >"$box/$name.out" 2>"$box/$name.err"
    wait_for "$box/$name.ppm" "$PLAYER_PID"
    sleep 0.2
    kill -TERM "$PLAYER_PID" 2>/dev/null
    player_wait
  )
}

run plain
rc_plain=$?
run compressed -tc
rc_compressed=$?
check "the plain run quit cleanly (exit $rc_plain)" test "$rc_plain" -eq 0
check "the compressed run quit cleanly (exit $rc_compressed)" test "$rc_compressed" -eq 0
check "both runs dumped a frame" test -s "$box/plain.ppm" -a -s "$box/compressed.ppm"
check "the compressed run logged no error" lacks -i 'error' "$box/compressed.err" "$box/compressed.out"
if [ -s "$box/plain.ppm" ] && [ -s "$box/compressed.ppm" ]; then
  # Per channel: mean absolute difference, the share of values more than 24 apart, PSNR.
  result=$(python3 - "$box/plain.ppm" "$box/compressed.ppm" <<'PY'
import math, sys
def load(path):
    # The rows above the sea: the sea spray over it (from row 360) is random from run to run.
    data = open(path, 'rb').read()
    parts = data.split(b'\n', 3)
    width = int(parts[1].split()[0])
    return parts[1], parts[3][:width * 340 * 3]
size_a, a = load(sys.argv[1])
size_b, b = load(sys.argv[2])
if size_a != size_b or len(a) != len(b):
    print("size", 0, 0, 0); sys.exit()
n = len(a)
total = sum(abs(x - y) for x, y in zip(a, b))
far = sum(1 for x, y in zip(a, b) if abs(x - y) > 24)
sq = sum((x - y) * (x - y) for x, y in zip(a, b))
psnr = 99.0 if sq == 0 else 10 * math.log10(255 * 255 * n / sq)
print("ok", f"{total / n:.3f}", f"{far / n:.5f}", f"{psnr:.2f}")
PY
)
  read -r status mean far psnr <<<"$result"
  echo "compressed against plain: mean difference $mean, share over 24: $far, PSNR $psnr dB"
  check "frames of the same size" test "$status" = ok
  check "the compressed frame is not the plain one (got $mean)" python3 -c "import sys; sys.exit(0 if $mean > 0 else 1)"
  check "mean difference below 2 (got $mean)" python3 -c "import sys; sys.exit(0 if $mean < 2 else 1)"
  check "under 1% of values more than 24 apart (got $far)" python3 -c "import sys; sys.exit(0 if $far < 0.01 else 1)"
  check "PSNR of at least 32 dB (got $psnr)" python3 -c "import sys; sys.exit(0 if $psnr >= 32 else 1)"
fi
if [ $fail -ne 0 ]; then
  echo "--- the compressed run's error output"; tail -n 30 "$box/compressed.err"
fi
[ $fail -eq 0 ] && echo "demo compressed: all checks passed"
exit $fail
