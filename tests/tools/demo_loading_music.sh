#!/usr/bin/env bash
# Checks the demo's loading music in the packed game: the loading object names the container's
# entry 12 as its music, and that entry is a quiet Vorbis loop made at build time (decoded with
# the ffmpeg command line: at least 5 s of sound whose level is well above silence and below a
# fiftieth of full scale as root mean square).
# Arguments: kestool and the demo game.
set -u
kestool=$(realpath "$1")
demo=$(realpath "$2")
here=$(dirname "$0")
fail=0
check() { local what=$1; shift; if ! "$@"; then echo "FAIL: $what"; fail=1; fi; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

entries=$("$kestool" container list "$demo" | sed -n 's/^entries //p')
last=$((entries - 1))
"$kestool" container extract "$demo" "$last" >"$work/demo.ked"
check "the loading object names entry 12 as its music" \
  grep -q '<Loading name="Loading" [^>]*LoadingMusic="loading.ogg#k#-01#00012#"' "$work/demo.ked"
"$kestool" container extract "$demo" 12 >"$work/loading.ogg"
check "entry 12 is an Ogg Vorbis stream" bash -c 'head -c 4 "$1" | grep -q OggS' _ "$work/loading.ogg"
ffmpeg -hide_banner -loglevel error -nostdin -i "$work/loading.ogg" -ac 1 -c:a pcm_s16le -f wav "$work/loading.wav"
read -r rms samples < <(python3 "$here/ppm_probe.py" rms "$work/loading.wav")
check "the loading music lasts at least 5 s ($samples samples at 44.1 kHz)" test "${samples:-0}" -ge 220500
check "the loading music is quiet but audible (rms $rms)" \
  python3 -c "import sys; r = float(sys.argv[1]); sys.exit(not 0.002 <= r <= 0.02)" "${rms:-0}"
[ $fail -eq 0 ] && echo "demo loading music: all checks passed"
exit $fail
