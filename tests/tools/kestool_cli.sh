#!/usr/bin/env bash
# Whole-program checks of kestool's subcommands: exact output and exit codes.
set -u
tool=$1
fail=0
expect() {  # expect "expected output" command...
  local want=$1; shift
  local got rc
  got=$("$@" 2>/dev/null); rc=$?
  if [ "$rc" -ne 0 ] || [ "$got" != "$want" ]; then
    echo "FAIL: $* -> rc=$rc, got '$got', want '$want'"; fail=1
  fi
}
expect_fail() {  # the command must exit 1 and say why on stderr
  local err rc
  err=$("$@" 2>&1 >/dev/null); rc=$?
  if [ "$rc" -ne 1 ] || [ -z "$err" ]; then echo "FAIL: $* -> rc=$rc, stderr '$err' (want exit 1 with a message)"; fail=1; fi
}

expect 900150983cd24fb0d6963f7d28e17f72 "$tool" md5 abc
expect d41d8cd98f00b204e9800998ecf8427e "$tool" md5 ""
expect 391 "$tool" id pack 3 7
expect 255 "$tool" id pack 1 -1
expect -1 "$tool" id pack -1 -1
expect "1 -1" "$tool" id unpack 255
expect "3 7" "$tool" id unpack 391
expect_fail "$tool" id pack 3
expect_fail "$tool" id pack x 7
expect_fail "$tool" id pack 1 200
expect_fail "$tool" id unpack abc
expect_fail "$tool" nosuchcommand

[ $fail -eq 0 ] && echo "kestool cli: all checks passed"
exit $fail
