#!/usr/bin/env python3
"""Checks that a benchmark program's private folder is removed even when the program is killed:
runs PROGRAM (bench/support/TempDirCrash.cpp), which prints its folder and kills itself, then
waits for every process it left (this script is their subreaper, so the wait is exact) and
fails if the folder is still there.

usage: tempdir_crash.py PROGRAM
"""
import ctypes
import os
import signal
import subprocess
import sys

PR_SET_CHILD_SUBREAPER = 36


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        print("cannot become the subreaper: errno %d" % ctypes.get_errno(), file=sys.stderr)
        return 1
    run = subprocess.run([argv[1]], stdout=subprocess.PIPE, text=True)
    folder = run.stdout.strip()
    if run.returncode != -signal.SIGKILL or not folder:
        print("expected a folder and SIGKILL, got %r and status %d" % (folder, run.returncode), file=sys.stderr)
        return 1
    # The orphaned watchdog comes to this process; wait until no child is left.
    while True:
        try:
            os.wait()
        except ChildProcessError:
            break
    if os.path.exists(folder):
        print("the killed program left %s: %s" % (folder, sorted(os.listdir(folder))), file=sys.stderr)
        subprocess.run(["rm", "-rf", "--", folder])
        return 1
    print("%s was removed after the program was killed" % folder)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
