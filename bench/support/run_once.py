#!/usr/bin/env python3
"""Runs one benchmark program once in a quick mode, as a test: the least measuring time that Google
Benchmark takes, and KES_BENCH_QUICK=1, with which a benchmark of its own iteration count or
minimum time runs one iteration (bench/bench_quick.h); the results are written as JSON beside the
console output. Fails when the program does not end with status 0 (a crash
included), writes no readable results, runs no benchmark, or any benchmark reports an error
(state.SkipWithError).

usage: run_once.py PROGRAM [ARGUMENT...]
"""
import json
import os
import subprocess
import sys
import tempfile

# Google Benchmark 1.7 reads the time as a plain number of seconds.
QUICK_MIN_TIME = "0.001"


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    program = argv[1]
    name = os.path.basename(program)
    with tempfile.TemporaryDirectory(prefix="kes-bench-run-") as folder:
        out = os.path.join(folder, "results.json")
        command = [program, "--benchmark_min_time=" + QUICK_MIN_TIME, "--benchmark_out=" + out,
                   "--benchmark_out_format=json"] + argv[2:]
        print(" ".join(command), flush=True)
        status = subprocess.run(command, env=dict(os.environ, KES_BENCH_QUICK="1")).returncode
        if status != 0:
            why = "signal %d" % -status if status < 0 else "status %d" % status
            print("%s: ended with %s" % (name, why), file=sys.stderr)
            return 1
        try:
            with open(out, encoding="utf-8") as f:
                results = json.load(f)
        except (OSError, ValueError) as e:
            print("%s: no readable results in %s: %s" % (name, out, e), file=sys.stderr)
            return 1
    runs = results.get("benchmarks", [])
    if not runs:
        print("%s: no benchmark ran" % name, file=sys.stderr)
        return 1
    failed = [r for r in runs if r.get("error_occurred")]
    for r in failed:
        print("%s: %s: %s" % (name, r.get("name", "?"), r.get("error_message", "")), file=sys.stderr)
    if failed:
        return 1
    print("%s: %d benchmarks ran without an error" % (name, len(runs)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
