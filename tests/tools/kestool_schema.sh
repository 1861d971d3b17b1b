#!/usr/bin/env bash
# Whole-program check of `kestool schema`: the tables of the game schema with the descriptors that
# the registration for a data version keeps, against counts taken from the schema's field tables.
set -u
tool=$1
fail=0

want178=$(cat <<'END'
-1 Game 124/136
0 Characters 47/52
1 Interfaces 23/26
2 Buttons 17/19
3 Fonts 19/19
4 Scenes 25/25
5 Points 3/3
6 Objects 30/31
7 Actions 4/4
8 ActionParts 8/8
9 Animations 16/20
10 Conditions 8/8
11 Dialogs 1/1
12 DialogParts 12/13
13 Sprites 1/1
14 Texts 1/2
15 Cursors 2/5
16 CommentSets 1/2
17 Outfits 28/33
18 Languages 0/0
19 TextLanguages 3/3
20 Values 5/6
21 Loadings 4/4
22 Particles 51/56
23 ParticleContainers 4/4
24 ActiveTexts 12/13
25 ActiveActions 6/6
26 ActiveAnimations 16/16
27 CommentSetEntries 2/2
28 AnimationFrames 5/5
29 WaySystems 2/2
30 Scripts 2/2
31 InterfaceClasses 1/1
32 ActionAreas 2/2
33 AreaActions 3/3
34 ScriptVariables 5/5
35 Models 2/2
- Clipboard 3/3
total 498/543
END
)

got=$("$tool" schema 2>&1); rc=$?
if [ $rc -ne 0 ] || [ "$got" != "$want178" ]; then
  echo "FAIL: kestool schema (rc=$rc)"; diff <(echo "$want178") <(echo "$got"); fail=1
fi
got=$("$tool" schema --version 178 2>&1)
[ "$got" == "$want178" ] || { echo "FAIL: --version 178 differs from the default"; fail=1; }

# A file of version 100 keeps the fields of 100 besides those of 178 (the old ones for the upgrade).
got=$("$tool" schema --version 100 2>&1); rc=$?
for line in "-1 Game 129/136" "0 Characters 48/52" "1 Interfaces 25/26" "total 517/543"; do
  if ! grep -qxF -- "$line" <<<"$got"; then echo "FAIL: --version 100 lacks '$line'"; fail=1; fi
done
[ $rc -eq 0 ] || { echo "FAIL: --version 100 exit $rc"; fail=1; }

for bad in "--version" "--version x" "--version 0" "--version 179" "extra"; do
  # shellcheck disable=SC2086
  err=$("$tool" schema $bad 2>&1 >/dev/null); rc=$?
  if [ $rc -ne 1 ] || [ -z "$err" ]; then echo "FAIL: schema $bad -> rc=$rc, stderr '$err'"; fail=1; fi
done

[ $fail -eq 0 ] && echo "kestool schema: all checks passed"
exit $fail
