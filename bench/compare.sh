#!/usr/bin/env bash
# Compares the sprite scene drawn through our device with the reference scenes:
#   ours       build/default/bench/d3d9_sprites_bench (built here)
#   sprites    build/default/bench/sprite_bench: the same scene through the engine's sprite
#              path (Bitmap::Draw in the frame's batch, the sprite batcher)
#   lua        build/default/bench/lua_sprite_bench: the same scene drawn from a Lua script,
#              one Graphics.DrawImage call per sprite per frame (as the framework's scene
#              pays one script call per sprite), run alone (SCENE=sprites)
#   map        the same program's map of 100 x 100 script-drawn tiles, run alone (SCENE=map):
#              a figure of its own, with no counterpart in the reference folder
#   floor      gl-floor/floor.c of the reference folder, built here into build/gl-floor
#   framework  the love-sprites scene of the reference folder in `love` (skipped with a
#              message where love is not installed; the set-up script does not install it)
# Each runs three times per N, the map three times (SDL's offscreen driver, 1366x768, no
# vertical sync); the script prints the medians of ms per frame and the ratios of ours to
# the others, and beside them the medians of the processor time of a whole run (every
# thread), which tell more than wall time while other work loads the machine.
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
sprites="$here/build/default/bench/sprite_bench"
lua="$here/build/default/bench/lua_sprite_bench"
floor="$here/build/gl-floor"
# shellcheck disable=SC2046
cc -O2 "$reference/gl-floor/floor.c" $(pkg-config --cflags --libs sdl2 epoxy) -lm -o "$floor"
framework=1
if ! command -v love >/dev/null; then
  echo "bench/compare.sh: love is not installed; the framework's scene is skipped"
  framework=0
fi

scratch="$(mktemp)"
trap 'rm -f "$scratch"' EXIT
# Runs a scene once: appends its ms/frame to the array named by $1 and the processor
# time of the whole run (user + system seconds, every thread) to the array named by $2.
# Processor time moves far less than wall time when other work loads the machine.
measure() {
  local -n times="$1" cpus="$2"
  shift 2
  local timing
  timing="$( { TIMEFORMAT='%U %S'; time "$@" >"$scratch" 2>/dev/null; } 2>&1 | tail -1)"
  times+=("$(grep -o 'ms/frame=[0-9.]*' "$scratch" | tail -1 | cut -d= -f2)")
  cpus+=("$(awk '{ printf "%.2f", $1 + $2 }' <<<"$timing")")
}
median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }
ratio() { awk -v a="$2" -v b="$3" -v what="$1" 'BEGIN { printf "%s %.2f\n", what, a / b }'; }

echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
"$ours" 1 | sed -n 's/.*draws\/frame=[0-9.]* /renderer: /p'
mapped=() mapped_cpu=()
for _ in $(seq "$runs"); do measure mapped mapped_cpu env SCENE=map "$lua"; done
echo "map of 100 x 100 Lua-drawn tiles $(median "${mapped[@]}") ms/frame," \
  "$(median "${mapped_cpu[@]}") s processor time (runs ${mapped[*]})"
for n in "${counts[@]}"; do
  mine=() mine_cpu=() floors=() floors_cpu=() frameworks=() frameworks_cpu=()
  baseline=() baseline_cpu=() engine=() engine_cpu=() scripted=() scripted_cpu=()
  # The scenes in turn, three times, so that a change of load touches all of them.
  for _ in $(seq "$runs"); do
    measure mine mine_cpu "$ours" "$n"
    measure engine engine_cpu "$sprites" "$n"
    measure scripted scripted_cpu env SCENE=sprites "$lua" "$n"
    [ -n "${VANTRELL_BENCH_BASELINE:-}" ] && measure baseline baseline_cpu "$VANTRELL_BENCH_BASELINE" "$n"
    measure floors floors_cpu env N="$n" "$floor"
    [ "$framework" = 1 ] && measure frameworks frameworks_cpu env N="$n" love "$reference/love-sprites"
  done
  draws="$(env FRAMES=1 "$ours" "$n" | grep -o 'draws/frame=[0-9.]*' | cut -d= -f2)"
  ours_ms="$(median "${mine[@]}")" ours_cpu="$(median "${mine_cpu[@]}")"
  floor_ms="$(median "${floors[@]}")" floor_cpu="$(median "${floors_cpu[@]}")"
  echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "N=$n ours ${ours_ms} ms/frame, ${ours_cpu} s processor time (${draws} draws/frame; runs ${mine[*]})"
  engine_ms="$(median "${engine[@]}")" engine_cpu="$(median "${engine_cpu[@]}")"
  engine_draws="$(env FRAMES=1 "$sprites" "$n" | grep -o 'draws/frame=[0-9.]*' | cut -d= -f2)"
  echo "N=$n sprite path ${engine_ms} ms/frame, ${engine_cpu} s processor time (${engine_draws} draws/frame; runs ${engine[*]})"
  scripted_ms="$(median "${scripted[@]}")" scripted_cpu="$(median "${scripted_cpu[@]}")"
  echo "N=$n Lua-driven ${scripted_ms} ms/frame, ${scripted_cpu} s processor time (runs ${scripted[*]})"
  echo "N=$n floor ${floor_ms} ms/frame, ${floor_cpu} s processor time (runs ${floors[*]})"
  if [ "${#baseline[@]}" -gt 0 ]; then
    baseline_ms="$(median "${baseline[@]}")" baseline_cpu="$(median "${baseline_cpu[@]}")"
    echo "N=$n baseline ${baseline_ms} ms/frame, ${baseline_cpu} s processor time (runs ${baseline[*]})"
    ratio "baseline ratio to floor" "$baseline_ms" "$floor_ms"
  fi
  if [ "$framework" = 1 ]; then
    framework_ms="$(median "${frameworks[@]}")" framework_cpu="$(median "${frameworks_cpu[@]}")"
    echo "N=$n framework ${framework_ms} ms/frame, ${framework_cpu} s processor time (runs ${frameworks[*]})"
    ratio "ratio to framework" "$ours_ms" "$framework_ms"
    [ "${#baseline[@]}" -gt 0 ] && ratio "baseline ratio to framework" "$baseline_ms" "$framework_ms"
    ratio "processor time ratio to framework" "$ours_cpu" "$framework_cpu"
    ratio "sprite path ratio to framework" "$engine_ms" "$framework_ms"
    ratio "sprite path processor time ratio to framework" "$engine_cpu" "$framework_cpu"
    ratio "Lua-driven ratio to framework" "$scripted_ms" "$framework_ms"
    ratio "Lua-driven processor time ratio to framework" "$scripted_cpu" "$framework_cpu"
  fi
  ratio "ratio to floor" "$ours_ms" "$floor_ms"
  ratio "processor time ratio to floor" "$ours_cpu" "$floor_cpu"
  ratio "sprite path ratio to floor" "$engine_ms" "$floor_ms"
done
