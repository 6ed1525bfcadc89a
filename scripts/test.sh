#!/usr/bin/env bash
# Sets the machine up, builds, and runs every test: the plain build, then the
# unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer, then
# a short run of each fuzz target over its seed corpus.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh"
jobs="${VANTRELL_JOBS:-$(nproc)}"

"$here/scripts/build.sh" default
ctest --test-dir "$here/build/default" --output-on-failure -j "$jobs" --timeout 300

"$here/scripts/build.sh" sanitize
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$here/build/sanitize" --output-on-failure -j "$jobs" --timeout 600 -L unit

if [ -x "$here/fuzz/run.sh" ]; then
  "$here/fuzz/run.sh" --seeds-only
fi
