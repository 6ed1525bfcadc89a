#!/usr/bin/env bash
# Configures and builds one configuration: scripts/build.sh [default|sanitize|thread] [TARGET...]
# "default" builds everything (tests, benchmarks, tools); "sanitize" only the tests, under
# AddressSanitizer and UndefinedBehaviorSanitizer; "thread" only the tests labelled thread,
# under ThreadSanitizer. TARGETs build those instead (scripts/run-demo.sh: the game).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
config="${1:-default}"
[ $# -gt 0 ] && shift
targets=()
jobs="${VANTRELL_JOBS:-$(nproc)}"
case "$config" in
  default)  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  sanitize) flags=(-DCMAKE_BUILD_TYPE=Debug -DVANTRELL_SANITIZE=ON -DVANTRELL_BENCH=OFF)
            targets=(--target test_programs) ;;
  thread)   flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTRELL_THREAD_SANITIZE=ON -DVANTRELL_BENCH=OFF)
            targets=(--target thread_checks) ;;
  *) echo "unknown configuration $config" >&2; exit 2 ;;
esac
[ $# -gt 0 ] && targets=(--target "$@")
build="$here/build/$config"
# Let clones in other folders (CI's fresh clone among them) share ccache's cache.
export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=true
cmake -S "$here" -B "$build" -G Ninja "${flags[@]}" >/dev/null
# Ninja holds back new jobs while the machine is loaded, so parallel builds share it.
cmake --build "$build" -j "$jobs" "${targets[@]}" -- -l "$jobs"
