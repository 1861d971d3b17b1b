#!/usr/bin/env bash
# Makes the demo game's ending cut-scene from nothing, deterministically: OUTDIR/ending.mkv, 6 s of
# 640 x 360 pictures at 25 fps that make_ending_frames.py draws (the lit lighthouse on the quay,
# its beam turning over the night sea, the fishing boat coming home), fading in from black; from
# 4 s on the ffmpeg command line writes "The End" over the sky in lamp yellow with a bold DejaVu
# Sans from the installed fonts (FONT), fading in, and it stands to the last picture. A soft open
# fifth sounds under it, and two subtitle tracks carry the same two lines in English ("eng") and
# in German ("ger") (Theora, Vorbis and SubRip in Matroska).
set -euo pipefail
out=${1:?usage: make_ending.sh OUTDIR [FONT]}
font=${2:-/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf}
here=$(dirname "$0")
mkdir -p "$out"
out=$(realpath "$out")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# ffmpeg runs in the work folder, where the filter text names the font and the text file by short
# names of their own: a path in it (which may hold quotes or colons) would be read as filter syntax.
ln -s "$(realpath "$font")" "$work/font.ttf"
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
printf 'The End' >"$work/end.txt"
python3 "$here/make_ending_frames.py" >"$work/frames.rgb"
cd "$work"
ffmpeg -hide_banner -loglevel error -nostdin -y \
  -f rawvideo -pix_fmt rgb24 -s 640x360 -r 25 -i "$work/frames.rgb" \
  -f lavfi -i "sine=frequency=220:sample_rate=44100:duration=6" \
  -f lavfi -i "sine=frequency=330:sample_rate=44100:duration=6" \
  -i "$work/eng.srt" -i "$work/ger.srt" \
  -filter_complex "[0]drawtext=fontfile=font.ttf:textfile=end.txt:fontsize=64:fontcolor=0xffd250:x=(w-text_w)/2:y=112:alpha='min(1,max(0,(t-4)/0.6))',fade=t=in:d=0.4,format=yuv420p[v];[1][2]amix=inputs=2,volume=0.4,afade=t=in:d=0.4,afade=t=out:st=5.2:d=0.8[a]" \
  -map "[v]" -map "[a]" -map 3:s -map 4:s \
  -metadata:s:s:0 language=eng -metadata:s:s:1 language=ger \
  -map_metadata -1 -fflags +bitexact -flags:v +bitexact -flags:a +bitexact \
  -c:v libtheora -q:v 8 -c:a libvorbis -q:a 2 -c:s srt "$out/ending.mkv"
