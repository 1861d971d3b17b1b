#!/usr/bin/env bash
# Whole-program checks of kestool path and scale on the way systems in tests/data/ruvarero.
set -u
tool=$1
data=$2
fail=0
expect() {  # expect "expected output" command...
  local want=$1; shift
  local got rc
  got=$("$@" 2>/dev/null); rc=$?
  if [ "$rc" -ne 0 ] || [ "$got" != "$want" ]; then
    echo "FAIL: $* -> rc=$rc"; echo "got:"; echo "$got"; echo "want:"; echo "$want"; fail=1
  fi
}
expect_fail() {  # the command must exit 1 and say why on stderr
  local err rc
  err=$("$@" 2>&1 >/dev/null); rc=$?
  if [ "$rc" -ne 1 ] || [ -z "$err" ]; then echo "FAIL: $* -> rc=$rc, stderr '$err' (want exit 1 with a message)"; fail=1; fi
}
path() { "$tool" path plain "$data/$1" "${@:2}"; }
scale() { "$tool" scale plain "$data/$1" "${@:2}"; }

# Around the wall over the way points: the top passage is in view of the start, and from there the
# destination is too, so the route is that one point and the walk heads on to the destination.
expect "mode route
result 1
points 200,25
end 200,25
head_to_final 0
stop_at_route_end 0" path wallroom.txt 50 150 350 150

# A straight line inside the area.
expect "mode polygon
result 1
points
end 350,20
head_to_final 1
stop_at_route_end 0
150 20 360
250 20 -1
350 20 -1" path wallroom.txt 50 20 350 20 --step 100

# A click on the own position: no walk.
expect "mode polygon
result 0
points
end -1,-1
head_to_final 0
stop_at_route_end 1" path wallroom.txt 50 150 50 150

# A destination outside the room: the walk ends at the last route point.
expect "mode route
result 1
points 200,275
end 200,275
head_to_final 0
stop_at_route_end 1
88 182 321
126 214 -1
165 246 -1
200 275 -1" path wallroom.txt 50 150 350 400 --step 50

# No way point in view: the search goes over the wall's corners.
expect "mode polygon
result 1
points 180,50 220,50 350,150
end 350,150
head_to_final 0
stop_at_route_end 1
99 105 34
148 71 -1
180 50 -1
220 50 360
267 86 323
315 123 -1
350 150 -1" path hidden.txt 50 140 350 150 --step 60

# Into the wall: no way there, the character stays.
expect "mode polygon
result 0
points
end -1,-1
head_to_final 0
stop_at_route_end 1" path hidden.txt 50 140 200 150

# Way-point mode: the click snaps to the nearest way point.
expect "mode waypoint
result 1
points
end 300,120
head_to_final 1
stop_at_route_end 0
74 29 339
148 59 -1
222 89 -1
297 118 -1
300 120 -1" path waypoints.txt 0 0 280 90 --step 80

# Way-point mode without any way point: the character stays where it is.
expect "mode waypoint
result 0
points
end -1,-1
head_to_final 0
stop_at_route_end 1" path empty.txt 40 50 280 90 --step 10

# Scaling: between, on and beyond the two sized way points (y 25: 60, y 275: 110).
expect 55 scale wallroom.txt 10 0
expect 60 scale wallroom.txt 10 25
expect 85 scale wallroom.txt 10 150
expect 115 scale wallroom.txt 400 300
expect 75 scale waypoints.txt 0 110
expect 100 scale empty.txt 3 4

expect_fail path badrelation.txt 1 1 2 2
expect_fail path badpoint.txt 1 1 2 2
expect_fail path no-such-file.txt 1 1 2 2
expect_fail path wallroom.txt 1 1 2 2 --step 0
expect_fail path wallroom.txt 1 1 2 2 --step -3
expect_fail path wallroom.txt 1 1 2 2 --step fast
expect_fail path wallroom.txt 1 1 2 x
expect_fail path wallroom.txt 1 1 2
expect_fail path wallroom.txt 1 1 2 99999999999
expect_fail scale wallroom.txt 1
expect_fail scale badpoint.txt 1 1

# The same way system read from a game: wallroom.ked holds the scene "Room" whose current way
# system "Wall room" is wallroom.txt written as project XML; packed into a container it reads the
# same with the game-data password setting.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$tool" container pack "$tmp/wallroom.kes" "0x12:$data/wallroom.ked" >/dev/null || { echo "FAIL: container pack"; fail=1; }
walks=("50 150 350 150" "100 150 300 150 --step 40" "10 10 390 290" "190 100 300 150" "100 150 600 150")
heights=(0 25 150 275 300)
# The plain file's answers, asked once for both forms of the game.
plain_walks=() plain_scales=()
for walk in "${walks[@]}"; do plain_walks+=("$(path wallroom.txt $walk)"); done
for y in "${heights[@]}"; do plain_scales+=("$(scale wallroom.txt 10 $y)"); done
for game in "$data/wallroom.ked" "$tmp/wallroom.kes"; do
  for i in "${!walks[@]}"; do
    expect "${plain_walks[$i]}" "$tool" path "$game" "Wall room" ${walks[$i]}
  done
  for i in "${!heights[@]}"; do
    expect "${plain_scales[$i]}" "$tool" scale "$game" Room 10 ${heights[$i]}
  done
done
expect_fail "$tool" path "$data/wallroom.ked" "No such way system" 1 1 2 2
expect_fail "$tool" scale "$data/wallroom.ked" "No such scene" 1 1
expect_fail "$tool" path "$data/wallroom.txt" "Wall room" 1 1 2 2
expect_fail "$tool" path "$tmp/wallroom.kes" "Wall room" 1 1 2 2 --password wrong
expect_fail "$tool" scale "$data/wallroom.ked" Room 1

[ $fail -eq 0 ] && echo "kestool path: all checks passed"
exit $fail
