#!/usr/bin/env bash
# Makes the demo game's intro cut-scene from nothing with the ffmpeg command line,
# deterministically: OUTDIR/intro.ogv, 2 s of 640 x 360 pictures at 25 fps (the dusk sky, a
# gradient from dusk blue to lamp yellow that fades in and out) with a soft 440 Hz tone
# (Theora and Vorbis in Ogg).
set -euo pipefail
out=${1:?usage: make_intro.sh OUTDIR}
mkdir -p "$out"
ffmpeg -hide_banner -loglevel error -nostdin -y \
  -f lavfi -i "gradients=s=640x360:r=25:d=2:c0=0x28326e:c1=0xffd250:x0=320:y0=0:x1=320:y1=360:nb_colors=2:seed=1:speed=0.02,fade=t=in:d=0.4,fade=t=out:st=1.6:d=0.4,format=yuv420p" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=2" \
  -filter_complex "[1]volume=0.3,afade=t=in:d=0.4,afade=t=out:st=1.6:d=0.4[a]" -map 0:v -map "[a]" \
  -map_metadata -1 -fflags +bitexact -flags:v +bitexact -flags:a +bitexact \
  -c:v libtheora -q:v 6 -c:a libvorbis -q:a 2 "$out/intro.ogv"
