#!/usr/bin/env bash
# Makes the demo game's ending cut-scene from nothing with the ffmpeg command line,
# deterministically: OUTDIR/ending.mkv, 4 s of 640 x 360 pictures at 25 fps (the night sky over
# the sea, the lighthouse's light sweeping in lamp yellow across it, fading in and out) with a
# soft open fifth, and two subtitle tracks with the same two lines, in English ("eng") and in
# German ("ger") (Theora, Vorbis and SubRip in Matroska).
set -euo pipefail
out=${1:?usage: make_ending.sh OUTDIR}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/eng.srt" <<'SRT'
1
00:00:00,300 --> 00:00:02,000
The lamp burns over the harbour.

2
00:00:02,000 --> 00:00:03,800
The fishing boat comes home.
SRT
cat >"$work/ger.srt" <<'SRT'
1
00:00:00,300 --> 00:00:02,000
Die Lampe brennt über dem Hafen.

2
00:00:02,000 --> 00:00:03,800
Das Fischerboot kehrt heim.
SRT
ffmpeg -hide_banner -loglevel error -nostdin -y \
  -f lavfi -i "color=c=0x0c1028:s=640x360:r=25:d=4,drawbox=x=0:y=230:w=640:h=130:c=0x1e3c64:t=fill[sky];color=c=0xffd250:s=60x40:r=25:d=4[light];[sky][light]overlay=x='40+t*120':y=150:shortest=1,fade=t=in:d=0.4,fade=t=out:st=3.6:d=0.4,format=yuv420p" \
  -f lavfi -i "sine=frequency=220:sample_rate=44100:duration=4" \
  -f lavfi -i "sine=frequency=330:sample_rate=44100:duration=4" \
  -i "$work/eng.srt" -i "$work/ger.srt" \
  -filter_complex "[1][2]amix=inputs=2,volume=0.4,afade=t=in:d=0.4,afade=t=out:st=3.6:d=0.4[a]" \
  -map 0:v -map "[a]" -map 3:s -map 4:s \
  -metadata:s:s:0 language=eng -metadata:s:s:1 language=ger \
  -map_metadata -1 -fflags +bitexact -flags:v +bitexact -flags:a +bitexact \
  -c:v libtheora -q:v 6 -c:a libvorbis -q:a 2 -c:s srt "$out/ending.mkv"
