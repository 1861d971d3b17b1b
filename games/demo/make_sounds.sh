#!/usr/bin/env bash
# Makes the demo game's sounds from nothing with the ffmpeg command line, deterministically
# (fixed noise seed, bit-exact encoders and muxers): OUTDIR/harbour.ogg, the harbour's background
# music (a slow A minor chord over pink-noise waves, 8 s, Vorbis), and OUTDIR/bell.opus, the
# lighthouse bell (a decaying 880 Hz tone with its octave, 1.2 s, Opus), and Odo's speech: four
# short mumbles (a low voice-like tone whose pitch wavers, with a few syllables cut out of it by a
# tremolo), OUTDIR/odo_<line>.ogg (Vorbis, mono), one for each of his lines; and the loading
# screen's music, OUTDIR/loading.ogg: a quiet, slowly swelling open fifth (A and E, 6 s, Vorbis),
# which the loading screen loops.
set -euo pipefail
out=${1:?usage: make_sounds.sh OUTDIR}
mkdir -p "$out"
ff=(ffmpeg -hide_banner -loglevel error -nostdin -y)
"${ff[@]}" \
  -f lavfi -i "sine=frequency=220:sample_rate=44100:duration=8" \
  -f lavfi -i "sine=frequency=261.63:sample_rate=44100:duration=8" \
  -f lavfi -i "sine=frequency=329.63:sample_rate=44100:duration=8" \
  -f lavfi -i "anoisesrc=duration=8:color=pink:amplitude=0.3:seed=7:sample_rate=44100" \
  -filter_complex "[0][1][2][3]amix=inputs=4,tremolo=f=0.25:d=0.4,afade=t=in:d=1,afade=t=out:st=7:d=1,aformat=channel_layouts=stereo" \
  -map_metadata -1 -fflags +bitexact -flags:a +bitexact -c:a libvorbis -q:a 3 "$out/harbour.ogg"
"${ff[@]}" \
  -f lavfi -i "sine=frequency=880:sample_rate=48000:duration=1.2" \
  -f lavfi -i "sine=frequency=1760:sample_rate=48000:duration=1.2" \
  -filter_complex "[0][1]amix=inputs=2,afade=t=out:st=0.05:d=1.15:curve=exp" \
  -map_metadata -1 -fflags +bitexact -flags:a +bitexact -c:a libopus -b:a 64k "$out/bell.opus"
# Odo's voice: a 110 Hz tone with its overtones, its pitch wobbling (vibrato) and broken into
# syllables (a deep tremolo); each line has its own length and rhythm.
odo() {  # odo NAME SECONDS SYLLABLES_PER_SECOND FADE_OUT_START
  "${ff[@]}" \
    -f lavfi -i "sine=frequency=110:sample_rate=44100:duration=$2" \
    -f lavfi -i "sine=frequency=220:sample_rate=44100:duration=$2" \
    -f lavfi -i "sine=frequency=330:sample_rate=44100:duration=$2" \
    -filter_complex "[0][1][2]amix=inputs=3,vibrato=f=5:d=0.3,tremolo=f=$3:d=0.9,afade=t=in:d=0.05,afade=t=out:st=$4:d=0.15" \
    -map_metadata -1 -fflags +bitexact -flags:a +bitexact -c:a libvorbis -q:a 2 "$out/odo_$1.ogg"
}
odo wake 2.2 4 2.05
odo key 2.4 5 2.25
odo dark 2.6 4.5 2.45
odo sleep 1.6 2 1.45
# The loading screen's quiet music: its samples stay below a twentieth of full scale.
"${ff[@]}" \
  -f lavfi -i "sine=frequency=220:sample_rate=44100:duration=6" \
  -f lavfi -i "sine=frequency=329.63:sample_rate=44100:duration=6" \
  -filter_complex "[0][1]amix=inputs=2,volume=0.4,tremolo=f=0.5:d=0.5,afade=t=in:d=0.5,afade=t=out:st=5.5:d=0.5,aformat=channel_layouts=stereo" \
  -map_metadata -1 -fflags +bitexact -flags:a +bitexact -c:a libvorbis -q:a 2 "$out/loading.ogg"
