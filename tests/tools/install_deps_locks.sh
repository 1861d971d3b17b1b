#!/usr/bin/env bash
# scripts/install-deps.sh while another package manager holds its locks, as when `make run` and
# `make test` start together on a fresh machine: the script waits for the package lists' lock
# (apt-get update) and then for dpkg's locks (apt-get install), says whom it waits for, and ends
# with success once they are free.
# The locks are the system's own, held here by small processes of this test as a package manager
# holds them; the package that the script is made to install is one that is installed already
# (make), which it is told is missing by a dpkg-query in front of the system's, so that the
# system's packages stay as they are. Needs the superuser (or sudo without a password), as the
# script itself does for installing, and the package archive that it reaches.
# Argument: the repository's root.
set -u
root=$(realpath "$1")
fail=0
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if ! sudo -n true 2>/dev/null; then
    echo "install_deps_locks: needs the superuser or sudo without a password, as the script itself"
    exit 77
  fi
  SUDO="sudo -n"
fi

work=$(mktemp -d)
holders=()
cleanup() {
  for h in "${holders[@]}"; do $SUDO kill "$h" 2>/dev/null; done
  [ -n "${script_pid:-}" ] && kill "$script_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A dpkg-query that calls make missing and asks the system's for every other package.
mkdir "$work/bin"
real=$(command -v dpkg-query)
cat >"$work/bin/dpkg-query" <<EOF
#!/bin/sh
for a in "\$@"; do last=\$a; done
[ "\$last" = make ] && exit 1
exec $real "\$@"
EOF
chmod +x "$work/bin/dpkg-query"

# hold NAME LOCK...: a process that holds the locks as apt does (fcntl) until it is killed; its pid
# goes to holders and to NAME's entry, once it holds them all.
declare -A holder_of
hold() {
  local name=$1
  shift
  $SUDO python3 -c '
import fcntl, os, sys, time
fds = []
for p in sys.argv[1:]:
    fd = os.open(p, os.O_RDWR | os.O_CREAT, 0o640)
    fcntl.lockf(fd, fcntl.LOCK_EX)
    fds.append(fd)
print(os.getpid(), flush=True)
while True:
    time.sleep(3600)
' "$@" >"$work/$name.pid" &
  local started=$!
  until [ -s "$work/$name.pid" ]; do
    kill -0 "$started" 2>/dev/null || { echo "FAIL: the holder of $* ended without holding them"; exit 1; }
    sleep 0.1
  done
  holder_of[$name]=$(cat "$work/$name.pid")
  holders+=("${holder_of[$name]}")
}
release() { $SUDO kill "${holder_of[$1]}"; }

# waited N: the script's output has said N times that it waits for a lock; false once it ended.
waited_for() {
  until [ "$(grep -c "^install-deps: waiting for the package manager's lock" "$work/out")" -ge "$1" ]; do
    kill -0 "$script_pid" 2>/dev/null || return 1
    sleep 0.2
  done
}

hold lists /var/lib/apt/lists/lock
hold dpkg /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock
PATH="$work/bin:$PATH" bash "$root/scripts/install-deps.sh" >"$work/out" 2>&1 &
script_pid=$!

if waited_for 1; then
  grep -q "lock (Could not get lock /var/lib/apt/lists/lock. It is held by process ${holder_of[lists]} " "$work/out" ||
    { echo "FAIL: the wait does not name the package lists' lock and its holder"; fail=1; }
  release lists
  if waited_for 2; then
    grep -q "lock (Could not get lock /var/lib/dpkg/lock-frontend. It is held by process ${holder_of[dpkg]} " "$work/out" ||
      { echo "FAIL: the wait does not name dpkg's lock and its holder"; fail=1; }
  else
    echo "FAIL: the script ended without waiting for dpkg's lock"
    fail=1
  fi
else
  echo "FAIL: the script ended without waiting for the package lists' lock"
  fail=1
fi
release dpkg
wait "$script_pid"
rc=$?
script_pid=""
[ "$rc" = 0 ] || { echo "FAIL: install-deps.sh ended with $rc"; fail=1; }
grep -q "installing 1 package(s): make" "$work/out" || { echo "FAIL: make was not the one package installed"; fail=1; }
if [ "$fail" != 0 ]; then
  echo "--- what install-deps.sh said"
  cat "$work/out"
fi
exit "$fail"
