#!/usr/bin/env bash
# Sets the machine up, checks the sources' layout, builds, and runs every test: the
# plain build, then the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer, the
# tests labelled thread under ThreadSanitizer. The sanitizer stage also runs each fuzz
# target once over its seed corpus (the tests FuzzSeeds.<Name>).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/check-format.sh"
jobs="${VANTRELL_JOBS:-$(nproc)}"

"$here/scripts/build.sh" default
ctest --test-dir "$here/build/default" --output-on-failure -j "$jobs" --timeout 300

"$here/scripts/build.sh" sanitize
# Under the sanitizers: the unit tests, and the drawing tests with their read-backs and
# the headless runs of the game (label gl). Leak detection leaves out the GL driver's
# own allocations only: see tests/gl-driver.lsan.supp.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS="suppressions=$here/tests/gl-driver.lsan.supp" \
  ctest --test-dir "$here/build/sanitize" --output-on-failure -j "$jobs" --timeout 600 -L 'unit|gl'

"$here/scripts/build.sh" thread
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir "$here/build/thread" --output-on-failure -j "$jobs" --timeout 300 -L thread
