#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/<Name>Fuzz.cpp) with clang into build/fuzz and runs them.
#
#   fuzz/run.sh --seeds-only [TARGET...]   run each target once over its committed seed
#                                          corpus fuzz/corpus/<Name>Fuzz/; non-zero on a crash
#   fuzz/run.sh [--time SECONDS] [TARGET...]
#                                          fuzz each target for SECONDS (default 60); new inputs
#                                          go to fuzz/corpus-run/<Name>Fuzz/, crashes to
#                                          build/fuzz/artifacts/<Name>Fuzz/
#   fuzz/run.sh --build-only               only build
#
# TARGET is a target name (XMLFileFuzz); without one, every target runs. Extra libFuzzer
# options can be passed in FUZZ_OPTIONS (for example FUZZ_OPTIONS="-jobs=4 -workers=4").
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build/fuzz"
jobs="${VANTRELL_JOBS:-$(nproc)}"
export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=true

mode=time
seconds=60
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seeds-only) mode=seeds ;;
    --build-only) mode=build ;;
    --time) seconds="$2"; shift ;;
    --time=*) seconds="${1#--time=}" ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    -*) echo "fuzz/run.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1") ;;
  esac
  shift
done

if ! command -v clang++ >/dev/null; then
  echo "fuzz/run.sh: clang++ not found (scripts/setup.sh installs clang and libclang-rt-14-dev)" >&2
  exit 1
fi

instrument="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$here" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  "-DCMAKE_C_FLAGS=$instrument" "-DCMAKE_CXX_FLAGS=$instrument" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" \
  -DVANTRELL_TESTS=OFF -DVANTRELL_BENCH=OFF -DVANTRELL_FUZZ=ON >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_targets

if [ "${#targets[@]}" -eq 0 ]; then
  for source in "$here"/fuzz/*Fuzz.cpp; do
    [ -e "$source" ] || continue
    name="$(basename "$source" .cpp)"
    targets+=("$name")
  done
fi
[ "$mode" = build ] && exit 0

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

status=0
for name in "${targets[@]}"; do
  exe="$build/$name"
  if [ ! -x "$exe" ]; then
    echo "fuzz/run.sh: no target $name" >&2
    status=1
    continue
  fi
  seeds="$here/fuzz/corpus/$name"
  mkdir -p "$seeds"
  dict=()
  [ -f "$here/fuzz/$name.dict" ] && dict=("-dict=$here/fuzz/$name.dict")
  artifacts="$build/artifacts/$name"
  mkdir -p "$artifacts"
  if [ "$mode" = seeds ]; then
    echo "fuzz/run.sh: $name over $(find "$seeds" -type f | wc -l) seeds"
    # -runs=0 executes every seed once and mutates nothing.
    if ! "$exe" -runs=0 "-artifact_prefix=$artifacts/" ${FUZZ_OPTIONS:-} "$seeds"; then
      echo "fuzz/run.sh: $name FAILED on its seed corpus (artifacts in $artifacts)" >&2
      status=1
    fi
  else
    work="$here/fuzz/corpus-run/$name"
    mkdir -p "$work"
    echo "fuzz/run.sh: fuzzing $name for $seconds s"
    if ! "$exe" "-max_total_time=$seconds" "-artifact_prefix=$artifacts/" -print_final_stats=1 \
        "${dict[@]}" ${FUZZ_OPTIONS:-} "$work" "$seeds"; then
      echo "fuzz/run.sh: $name FAILED (artifacts in $artifacts)" >&2
      status=1
    fi
  fi
done
exit $status
