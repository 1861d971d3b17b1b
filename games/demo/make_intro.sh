#!/usr/bin/env bash
# Makes the demo game's intro cut-scene from nothing with the ffmpeg command line,
# deterministically: OUTDIR/intro.ogv, 8 s of 640 x 360 pictures at 25 fps (the dusk sky, a
# gradient from dusk blue to lamp yellow that fades in and out) with a soft 440 Hz tone (Theora
# and Vorbis in Ogg). Over it, on dark bands, it says what the game is about, in white: the fishing
# boat is still out and the lighthouse is dark, so light it before the boat comes home; from 2 s on
# the keys a newcomer needs stand at the bottom in lamp yellow: H for a hint, L to look at the
# lighthouse, Esc for the menu. The text is set with DejaVu Sans from the installed fonts (FONT).
set -euo pipefail
out=${1:?usage: make_intro.sh OUTDIR [FONT]}
font=${2:-/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf}
mkdir -p "$out"
out=$(realpath "$out")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# ffmpeg runs in the work folder, where the filter text names the font and the text files by short
# names of their own: a path in it (which may hold quotes or colons) would be read as filter syntax.
ln -s "$(realpath "$font")" "$work/font.ttf"
printf 'Dusk, and the fishing boat is still out at sea.' >"$work/premise1.txt"
printf 'The lighthouse is dark: light it before she comes home.' >"$work/premise2.txt"
printf 'H  a hint      L  look at the lighthouse      Esc  the menu' >"$work/keys.txt"
text() {  # text FILE SIZE COLOUR Y FROM: a centred line on a dark band that fades in from FROM seconds on
  printf "drawtext=fontfile=font.ttf:textfile=%s:fontsize=%s:fontcolor=%s:box=1:boxcolor=0x0c1028@0.7:boxborderw=6" \
    "$1" "$2" "$3"
  printf ":x=(w-text_w)/2:y=%s:alpha='min(1,max(0,(t-%s)/0.5))'" "$4" "$5"
}
video="gradients=s=640x360:r=25:d=8:c0=0x28326e:c1=0xffd250:x0=320:y0=0:x1=320:y1=360:nb_colors=2:seed=1:speed=0.02"
video+=",$(text premise1.txt 17 white 50 0.4),$(text premise2.txt 17 white 80 0.9),$(text keys.txt 15 0xffd250 316 2)"
video+=",fade=t=in:d=0.4,fade=t=out:st=7.6:d=0.4,format=yuv420p"
cd "$work"
ffmpeg -hide_banner -loglevel error -nostdin -y \
  -f lavfi -i "$video" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=8" \
  -filter_complex "[1]volume=0.3,afade=t=in:d=0.4,afade=t=out:st=7.6:d=0.4[a]" -map 0:v -map "[a]" \
  -map_metadata -1 -fflags +bitexact -flags:v +bitexact -flags:a +bitexact \
  -c:v libtheora -q:v 6 -c:a libvorbis -q:a 2 "$out/intro.ogv"
