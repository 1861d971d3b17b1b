#!/usr/bin/env bash
# Whole-program check of surround Vorbis sounds in the running player (a scripted run under Xvfb
# with the frame clock): a small game made here starts a looping 6-channel and a looping stereo
# Vorbis sound at a first click, and logs at a second click whether each still plays and its
# length. Both must play and nothing may be logged as a decode error. Argument: the player.
set -u
player=$(realpath "$1")
. "$(dirname "$0")/player_run.sh"
work=$(mktemp -d)
trap 'kes_player_cleanup; rm -rf "$work"' EXIT
fail=0
export KES_MESSAGEBOX_TO_LOG=1 ALSOFT_DRIVERS=null
# Mesa's driver leaks what LeakSanitizer cannot name once it is unloaded.
export ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:abort_on_error=0

game=$work/game
mkdir -p "$game"
for sound in "six 6" "stereo 2"; do
  set -- $sound
  ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=4 \
    -ac "$2" -c:a libvorbis "$game/$1.ogg"
  check "the $1 test sound was made" test -s "$game/$1.ogg"
done

script_game "$game/sound.ked" "Sound Test" "$(cat <<'LUA'
sounds = nil
function onClick()
  if not sounds then
    sounds = {six = startSound('kespath:six.ogg', {flags = 1, loop = true}), stereo = startSound('kespath:stereo.ogg', {flags = 1, loop = true})}
    print('Sound game: started ' .. tostring(sounds.six >= 0 and sounds.stereo >= 0))
    return
  end
  for _, name in ipairs({'six', 'stereo'}) do
    local id = sounds[name]
    print('Sound game: ' .. name .. ' ' .. tostring(getSoundProperty(id, 'playing')) .. ' ' .. getSoundProperty(id, 'duration'))
  end
end
registerEventHandler('mouseEvent', 'onClick', {eEvtMouseLeftButtonUp})
print('Sound game: start script ran')
LUA
)"

player_box
printf '%s\n' "3 move 100 200" "6 click 300 250" "40 click 400 300" "44 quit" >"$BOX/script.txt"
KES_TEST_FRAME_MS=20 KES_TEST_SEED=3 KES_TEST_SCRIPT=$BOX/script.txt \
  player_run "$player" -w -nv "$game/sound.ked" >"$BOX/out.txt" 2>"$BOX/err.txt"
rc=$?
check "the run ended by its script's quit with exit 0 (got $rc)" test "$rc" -eq 0
log="$BOX/data/Kestrune/Sound Test/messages.log"
got=$(sed -n 's/.*Message: Sound game: \(.*\) (kesLua\.cpp.*/\1/p' "$log" | tr '\n' '|')
check "both sounds play for their whole length (got $got)" \
  test "$got" = "start script ran|started true|six true 4000|stereo true 4000|"
check "no sound was refused by its decoder" lacks 'decode error' "$log"
[ $fail -eq 0 ] || { echo "--- messages.log"; cat "$log"; }

[ $fail -eq 0 ] && echo "player sound: all checks passed"
exit $fail
