#!/usr/bin/env bash
# Whole-program checks of kestool skeleton on the hand-written skeletons in tests/data/spine: one
# kestool process per case; each case names the lines its output must hold, in that order.
# The skeletons' folder is read through a name with a space, as from a clone whose path holds one.
set -u
tool=$1
fail=0
export HOME=$(mktemp -d)
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
trap 'rm -rf "$HOME"' EXIT
data="$HOME/spine data"
ln -s "$(realpath "$2")" "$data"

# check RC "wanted lines" kestool-args...: exit status RC, and the wanted lines appear in this order.
check() {
  local want_rc=$1 want=$2; shift 2
  local got rc
  got=$("$tool" "$@" 2>/dev/null </dev/null); rc=$?
  local rest=$got ok=1 line
  while IFS= read -r line; do
    [ -z "$line" ] && continue
    local found=0 out=""
    while IFS= read -r g; do
      if [ $found -eq 0 ] && [ "$g" = "$line" ]; then found=1; continue; fi
      [ $found -eq 1 ] && out+="$g"$'\n'
    done <<< "$rest"
    if [ $found -eq 0 ]; then ok=0; echo "missing line: $line"; break; fi
    rest=$out
  done <<< "$want"
  if [ "$rc" -ne "$want_rc" ] || [ $ok -eq 0 ]; then
    echo "FAIL: $* -> rc=$rc (want $want_rc)"; echo "got:"; echo "$got"; fail=1
  fi
}
sk() { echo skeleton "$data/rig.json" "$@"; }
rig="$data/rig.json"

# The set-up pose: the root at (10, 5), every bone, the draw order and every slot's world vertices.
check 0 "root 1.000000 0.000000 0.000000 1.000000 10.000000 5.000000
hip 1.000000 0.000000 0.000000 1.000000 10.000000 25.000000
upper 0.000000 -1.000000 1.000000 0.000000 10.000000 25.000000
lower 0.000000 -1.000000 1.000000 0.000000 10.000000 35.000000
target 1.000000 0.000000 0.000000 1.000000 25.000000 25.000000
tail 1.000000 0.000000 0.000000 1.000000 5.000000 5.000000
draworder a b c
slot a box 10.000000 5.000000 11.000000 5.000000 11.000000 6.000000
slot b quad 5.000000 15.000000 5.000000 35.000000 15.000000 35.000000 15.000000 15.000000
slot c skin 8.000000 23.000000 10.000000 25.000000" skeleton "$rig"

# y down: world y negated, m11 -1.
check 0 "root 1.000000 0.000000 0.000000 -1.000000 10.000000 -5.000000
slot b quad 5.000000 -15.000000 5.000000 -35.000000 15.000000 -35.000000 15.000000 -15.000000" skeleton "$rig" ydown 1

# flipX: the root's worldX -10 and m00 negated.
check 0 "root -1.000000 0.000000 0.000000 1.000000 -10.000000 5.000000" skeleton "$rig" flip 1 0

# A position moves every world vertex, not the bones.
check 0 "root 1.000000 0.000000 0.000000 1.000000 10.000000 5.000000
slot b quad 105.000000 215.000000 105.000000 235.000000 115.000000 235.000000 115.000000 215.000000" \
  skeleton "$rig" position 100 200

# A 2 s loop at 5 from 4.5 applies at 1 from 0.5: the event at 0.75 and both keys at 1.0 fire.
check 0 "root 1.000000 0.000000 0.000000 1.000000 12.000000 5.000000
event step 3 0.500000 thud
event cue 0 0.000000 -
event step 7 0.500000 clap
draworder a b c" skeleton "$rig" anim walk 4.5 5 loop

# The wrap from 1.9 to 0.1 fires the event after 1.9.
check 0 "event cue 0 2.500000 -
draworder a b c" skeleton "$rig" anim walk 1.9 0.1 loop

# Keys 170 and -170 turn through 180.
check 0 "tail -1.000000 0.000000 0.000000 -1.000000 5.000000 5.000000" skeleton "$rig" anim turn 0 0.5 once

# An attachment key after the wrap's last time is set (here: none).
check 0 "slot b -" skeleton "$rig" anim swap 1.8 0.2 once
check 0 "slot b quad 5.000000 15.000000 5.000000 35.000000 15.000000 35.000000 15.000000 15.000000" \
  skeleton "$rig" anim swap 1.9 0.2 once

# Draw-order offsets: b moved up by one over a, b, c.
check 0 "draworder b a c" skeleton "$rig" anim order 0 0 once

# A deform key with offset 2 on the mesh, on the upper bone turned by 90.
check 0 "slot c mesh 10.000000 25.000000 9.000000 28.000000 8.000000 27.000000
result 1" skeleton "$rig" attach c mesh anim bend 0 0 once

# Flip and IK timelines: the chain's tip reaches the target at (25, 25).
check 0 "tail -1.000000 0.000000 0.000000 1.000000 5.000000 5.000000" skeleton "$rig" anim flop 0 0 once
check 0 "upper 0.750000 -0.661438 0.661438 0.750000 10.000000 25.000000
lower 0.750000 0.661438 -0.661438 0.750000 17.500000 31.614378" skeleton "$rig" anim reach 0 0 once

# Mixing by an alpha: half of walk's move at 1.
check 0 "root 1.000000 0.000000 0.000000 1.000000 11.000000 5.000000" skeleton "$rig" anim walk 0 1 loop 0.5

# A mix of 0.2 s: after 0.1 s B (30) is mixed over A (20) with alpha 0.5.
check 0 "root 1.000000 0.000000 0.000000 1.000000 25.000000 5.000000
note start 0 A
note end 0 A
note start 0 B
probe 0 B A - 0.100000 0.100000 0.100000 0.200000 -" \
  skeleton "$rig" mix A B 0.2 set 0 A loop update 0.5 apply set 0 B loop update 0.1 apply probe 0

# AddAnimation with delay 0 behind a 1 s entry and a mix of 0.25: delay 0.75; due once lastTime passes it.
check 0 "note start 0 A
note end 0 A
note start 0 B
probe 0 A - B 0.000000 -1.000000 0.000000 0.000000 0.750000
probe 0 A - B 0.800000 0.700000 0.000000 0.000000 0.750000
probe 0 B A - 0.050000 -1.000000 0.000000 0.250000 -" \
  skeleton "$rig" mix A B 0.25 set 0 A once add 0 B once 0 probe 0 update 0.7 apply update 0.1 probe 0 apply \
  update 0.01 probe 0

# A 1 s loop from 0.9 to 1.1 completes with loop count 1.
check 0 "note start 0 A
note complete 0 A 1" skeleton "$rig" set 0 A loop update 0.9 apply update 0.2 apply

# A once entry past its end is cleared by the next update, with an end note.
check 0 "note start 0 A
note complete 0 A 1
note end 0 A
probe 0 - - - - - - - -" skeleton "$rig" set 0 A once update 0.6 apply update 0.6 apply update 0.1 probe 0

# Unknown animation names change nothing.
check 0 "probe 0 - - - - - - - -
probe 5 - - - - - - - -" skeleton "$rig" set 0 nope loop add 0 nope once 0 probe 0 probe 5

# Events heard by the state's listener and those of anim steps, in the order they fired.
check 0 "event step 3 0.500000 thud
event cue 0 0.000000 -
event step 7 0.500000 clap
event cue 0 2.500000 -
draworder a b c
note start 0 walk" skeleton "$rig" set 0 walk loop update 1 apply anim walk 1.9 0.1 loop

# Skins and attachments: results in step order.
check 0 "slot b -
result 1
result 0
result 1
result 0
result 0
result 1
result 1" skeleton "$rig" skin red skin blue attach b quad2 attach zz x attach b nothing attach b - skin -
check 0 "slot b redquad 7.000000 22.000000 7.000000 28.000000 13.000000 28.000000 13.000000 22.000000
result 1" skeleton "$rig" skin red

# Texture coordinates from the atlas: the rotated 10x20 region on the 100x100 page.
check 0 "uvs default b quad 0.200000 0.100000 0.000000 0.100000 0.000000 0.000000 0.200000 0.000000
uvs default c mesh 0.200000 0.200000 0.400000 0.200000 0.400000 0.400000
uvs red b nothing -" skeleton "$rig" --atlas "$data/rig.atlas" uvs default b quad uvs default c mesh uvs red b nothing

# The atlas dump: pages, then regions with their optional splits and pads.
check 0 "page rig.png 100 100 5 6 1 2 1
page second.png 0 0 6 0 0 0 0
region quad 0 0 0 10 20 1 0.000000 0.000000 0.200000 0.100000 0 0 10 20 -1
region other 0 50 50 4 4 0 0.500000 0.500000 0.540000 0.540000 2 2 8 8 3 splits 1 1 2 2 pads 0 1 0 1
region mesh 0 20 20 20 20 0 0.200000 0.200000 0.400000 0.400000 0 0 20 20 -1" skeleton --atlas-dump "$data/rig.atlas"
check 1 "error atlas" skeleton --atlas-dump "$data/bad.atlas"
check 1 "error atlas" skeleton "$rig" --atlas "$data/bad.atlas"

# Read errors: the reader's text alone.
check 1 "error Parent bone not found: X" skeleton "$data/bad-parent.json"
check 1 "error Invalid timeline type for a bone: Rotate" skeleton "$data/bad-timeline.json"
check 1 "error IK constraint not found: nosuch" skeleton "$data/bad-ik.json"
check 1 "error Missing required key: name" skeleton "$data/bad-noname.json"
check 1 "error Region not found: other" skeleton "$rig" --atlas "$data/second.atlas"

# 100 events at one instant all fire.
got=$("$tool" skeleton "$data/many-events.json" anim burst 0 1 once </dev/null | grep -c '^event tick')
if [ "$got" != 100 ]; then echo "FAIL: 100 events at one instant -> $got event lines"; fail=1; fi

# Steps one per line on standard input.
got=$(printf 'ydown 1\nskin red\n' | "$tool" skeleton "$rig" | grep -E '^(root|result) ')
if [ "$got" != "root 1.000000 0.000000 0.000000 -1.000000 10.000000 -5.000000
result 1" ]; then echo "FAIL: steps on stdin -> $got"; fail=1; fi

# Malformed steps and missing files fail with a message that says what is wrong.
refused() {  # refused MESSAGE kestool-args...: exit status 1 and MESSAGE on standard error
  local want=$1 err rc; shift
  err=$("$tool" "$@" 2>&1 >/dev/null </dev/null); rc=$?
  if [ "$rc" -ne 1 ] || ! grep -qxF -- "kestool: $want" <<<"$err"; then
    echo "FAIL: $* -> rc=$rc, stderr '$err' (want 'kestool: $want')"; fail=1
  fi
}
refused "step 'update' needs 1 value(s)" skeleton "$rig" update
refused "unknown step 'bogus'" skeleton "$rig" bogus
refused "no animation 'nope'" skeleton "$rig" anim nope 0 1 loop
refused "can't open $data/none.json" skeleton "$data/none.json"

exit $fail
