#!/usr/bin/env bash
# Configures and builds one configuration: scripts/build.sh [default|sanitize|thread] [TARGET...]
# "default" builds everything (tests, benchmarks, tools); "sanitize" only the tests labelled
# unit or gl (what scripts/test.sh runs there), under AddressSanitizer and
# UndefinedBehaviorSanitizer; "thread" only the tests labelled thread,
# under ThreadSanitizer. TARGETs build those instead (scripts/run-demo.sh: the game).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
config="${1:-default}"
[ $# -gt 0 ] && shift
targets=()
jobs="${VANTRELL_JOBS:-$(nproc)}"
case "$config" in
  default)  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  # The sanitizer builds keep line tables only (-g1): their reports still name file and
  # line, and a source compiles about a tenth faster.
  sanitize) flags=(-DCMAKE_BUILD_TYPE=Debug -DVANTRELL_SANITIZE=ON -DVANTRELL_BENCH=OFF
                   -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1)
            targets=(--target sanitizer_checks) ;;
  # ThreadSanitizer wants optimisation; -O1 with line tables builds in two thirds of the
  # time -O2 -g takes.
  thread)   flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTRELL_THREAD_SANITIZE=ON -DVANTRELL_BENCH=OFF
                   "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
                   "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")
            targets=(--target thread_checks) ;;
  *) echo "unknown configuration $config" >&2; exit 2 ;;
esac
[ $# -gt 0 ] && targets=(--target "$@")
build="$here/build/$config"
# Let clones in other folders (CI's fresh clone among them) share ccache's cache.
export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=true
# ccache caches the precompiled luabind headers and the sources that use them only when
# told that no source reads __DATE__ or __TIME__ (none does) and that no source defines a
# macro ahead of the precompiled header (the build includes it first). The precompiled
# header is over 600 MB: the inode cache hashes it once, not once per source (about 6
# CPU-seconds each).
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:+$CCACHE_SLOPPINESS,}pch_defines,time_macros"
export CCACHE_INODECACHE=true
# A miss compiles without running the preprocessor a second time for ccache's hash (the
# compiler's dependency file gives the headers): luabind's preprocessor loops alone take
# about 5 s per source that includes them.
export CCACHE_DEPEND=true
cmake -S "$here" -B "$build" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$build" -j "$jobs" "${targets[@]}"
