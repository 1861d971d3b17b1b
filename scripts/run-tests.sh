#!/usr/bin/env bash
# Runs the whole CTest suite; window, GL and sound tests run under a private Xvfb display.
set -euo pipefail
builddir=${1:-build-test}
jobs=${2:-$(nproc)}
export ALSOFT_DRIVERS=null
export KES_MESSAGEBOX_TO_LOG=1
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir "$builddir" --output-on-failure -j "$jobs"
fi
exec ctest --test-dir "$builddir" --output-on-failure -j "$jobs"
