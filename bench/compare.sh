#!/usr/bin/env bash
# Compares the sprite scene drawn through our device with the reference scenes:
#   ours       build/default/bench/d3d9_sprites_bench (built here)
#   floor      gl-floor/floor.c of the reference folder, built here into build/gl-floor
#   framework  the love-sprites scene of the reference folder in `love` (skipped with a
#              message where love is not installed; the set-up script does not install it)
# Each runs three times per N (SDL's offscreen driver, 1366x768, no vertical sync); the
# script prints the medians of ms per frame and the ratios of ours to the others.
#
#   bench/compare.sh [N...]        N defaults to 2000 10000; FRAMES (200) is passed on
#
# VANTRELL_BENCH_BASELINE may name another build of d3d9_sprites_bench (an earlier
# version of the device); it then runs in turn with the others and is compared too.
#
# The reference folder is $VANTRELL_BENCH_REFERENCE, by default ../shared/bench beside
# the repository.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
reference="${VANTRELL_BENCH_REFERENCE:-$here/../shared/bench}"
counts=("$@")
[ "${#counts[@]}" -gt 0 ] || counts=(2000 10000)
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}" FRAMES="${FRAMES:-200}"
runs=3

if [ ! -f "$reference/gl-floor/floor.c" ]; then
  echo "bench/compare.sh: no reference scenes in $reference (set VANTRELL_BENCH_REFERENCE)" >&2
  exit 1
fi
"$here/scripts/build.sh" default >/dev/null
ours="$here/build/default/bench/d3d9_sprites_bench"
floor="$here/build/gl-floor"
# shellcheck disable=SC2046
cc -O2 "$reference/gl-floor/floor.c" $(pkg-config --cflags --libs sdl2 epoxy) -lm -o "$floor"
framework=1
if ! command -v love >/dev/null; then
  echo "bench/compare.sh: love is not installed; the framework's scene is skipped"
  framework=0
fi

# ms/frame as a scene prints it.
ms() { "$@" 2>/dev/null | grep -o 'ms/frame=[0-9.]*' | tail -1 | cut -d= -f2; }
median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }

echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
"$ours" 1 | sed -n 's/.*draws\/frame=[0-9.]* /renderer: /p'
for n in "${counts[@]}"; do
  mine=() floors=() frameworks=() baseline=()
  # The three scenes in turn, three times, so that a change of load touches all of them.
  for _ in $(seq "$runs"); do
    mine+=("$(ms "$ours" "$n")")
    [ -n "${VANTRELL_BENCH_BASELINE:-}" ] && baseline+=("$(ms "$VANTRELL_BENCH_BASELINE" "$n")")
    floors+=("$(ms env N="$n" "$floor")")
    [ "$framework" = 1 ] && frameworks+=("$(ms env N="$n" love "$reference/love-sprites")")
  done
  draws="$(env FRAMES=1 "$ours" "$n" | grep -o 'draws/frame=[0-9.]*' | cut -d= -f2)"
  ours_ms="$(median "${mine[@]}")"
  floor_ms="$(median "${floors[@]}")"
  echo "N=$n ours ${ours_ms} ms/frame (${draws} draws/frame; runs ${mine[*]})"
  echo "N=$n floor ${floor_ms} ms/frame (runs ${floors[*]})"
  if [ "${#baseline[@]}" -gt 0 ]; then
    baseline_ms="$(median "${baseline[@]}")"
    echo "N=$n baseline ${baseline_ms} ms/frame (runs ${baseline[*]})"
    awk -v a="$baseline_ms" -v b="$floor_ms" 'BEGIN { printf "baseline ratio to floor %.2f\n", a / b }'
  fi
  if [ "$framework" = 1 ]; then
    framework_ms="$(median "${frameworks[@]}")"
    echo "N=$n framework ${framework_ms} ms/frame (runs ${frameworks[*]})"
    awk -v a="$ours_ms" -v b="$framework_ms" 'BEGIN { printf "ratio to framework %.2f\n", a / b }'
    if [ "${#baseline[@]}" -gt 0 ]; then
      awk -v a="$baseline_ms" -v b="$framework_ms" \
        'BEGIN { printf "baseline ratio to framework %.2f\n", a / b }'
    fi
  fi
  awk -v a="$ours_ms" -v b="$floor_ms" 'BEGIN { printf "ratio to floor %.2f\n", a / b }'
done
