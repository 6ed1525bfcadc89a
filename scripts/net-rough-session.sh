#!/usr/bin/env bash
# Plays one network session of two games on this machine over a link as the internet has
# them: the guest joins through a relay (build/default/tests/net/net_relay) that loses,
# doubles and reorders datagrams each way and delays them. Both run the small data folder
# tests/net/session-end: once both are in (and the sender has played a while), the sender
# sends the other many numbered events in one frame (or at a steady pace) and then ends the
# session: the host terminates it, kicks the guest or closes, or the guest closes. Reports
# what the receiver heard (its end's code, how many events came before it and whether in
# order, the reason it was given), what the relay did, and any player let go, and exits 1
# unless every event came in order before the end and nobody was let go.
#
#   scripts/net-rough-session.sh [options]
#     --end terminate|kick|close|guest-close   how the session ends (terminate)
#     --events N         the events sent before the end (100000)
#     --play-ms N        how long the sender plays once both are in, before it sends (0)
#     --stream N         sends N events a second, frame by frame, instead of all at once
#     --loss P --duplicate P --reorder P   percentages each way (5, 1, 2)
#     --delay LEAST-MOST  the delay each way, in ms (10-10)
#     --timeout-ms N     the games' peer time-out (10000)
#     --host-program PATH, --guest-program PATH   the games' program (build/default/app/vantrell;
#                        another checkout's build, to pair an older build with this one)
#     --limit N          seconds to wait for the end at most (900)
#     --out DIR          where the games' folders and the report go (a new folder in /tmp)
#     --help             this text
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

ending=terminate events=100000 play=0 stream=0 loss=5 duplicate=1 reorder=2 delay=10-10
timeout=10000 host_program="$here/build/default/app/vantrell" guest_program="" limit=900 out=""
while [ $# -gt 0 ]; do
  case "$1" in
    --end) ending="$2"; shift 2 ;;
    --events) events="$2"; shift 2 ;;
    --play-ms) play="$2"; shift 2 ;;
    --stream) stream="$2"; shift 2 ;;
    --loss) loss="$2"; shift 2 ;;
    --duplicate) duplicate="$2"; shift 2 ;;
    --reorder) reorder="$2"; shift 2 ;;
    --delay) delay="$2"; shift 2 ;;
    --timeout-ms) timeout="$2"; shift 2 ;;
    --host-program) host_program="$2"; shift 2 ;;
    --guest-program) guest_program="$2"; shift 2 ;;
    --limit) limit="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --help) sed -n '2,/^set -euo/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;;
    *) echo "net-rough-session: unknown option $1" >&2; exit 2 ;;
  esac
done
[ -n "$guest_program" ] || guest_program="$here/build/default/app/vantrell"
relay="$here/build/default/tests/net/net_relay"
for program in "$host_program" "$guest_program" "$relay"; do
  [ -x "$program" ] || { echo "net-rough-session: $program is missing" >&2; exit 2; }
done
case "$ending" in
  terminate|kick|close|guest-close) ;;
  *) echo "net-rough-session: unknown end $ending" >&2; exit 2 ;;
esac
least="${delay%-*}" most="${delay#*-}"
[ -n "$out" ] || out="$(mktemp -d /tmp/vantrell-rough-session-XXXXXX)"
mkdir -p "$out"
rm -rf "$out/demo"
cp -r "$here/tests/net/session-end" "$out/demo"

script_name=net-rough-session
. "$here/scripts/session-games.sh"
# A port range of this run's own for the host (16 ports, none bound now), and a port above it
# for the relay.
base="$(free_ports 44000 17 17)"
[ -n "$base" ] || { echo "net-rough-session: no free port range" >&2; exit 2; }
relay_port=$((base + 16))

# start NAME PROGRAM ROLE PORT_BASE PORT_COUNT: one game in its folder.
start() {
  local name="$1" program="$2" role="$3" ports="$4" count="$5" home="$out/$1"
  mkdir -p "$home/run" "$home/docs" "$home/config" "$home/home"
  (
    cd "$out/demo"
    exec env SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null \
      HOME="$home/home" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/config" \
      VANTRELL_DOCUMENTS_DIR="$home/docs" VANTRELL_NET_PORT_BASE="$ports" \
      VANTRELL_NET_PORT_COUNT="$count" VANTRELL_NET_TIMEOUT_MS="$timeout" \
      SESSION_END="$ending" SESSION_END_MESSAGES="$events" SESSION_END_NAME="RoughSession$$" \
      SESSION_END_ROLE="$role" SESSION_END_AFTER_MS="$play" SESSION_END_STREAM="$stream" \
      ASAN_OPTIONS="abort_on_error=1:detect_leaks=0" \
      "$program" -r 640x480
  ) >"$home/output.txt" 2>&1 &
  pids+=("$!")
}


status=0
start host "$host_program" host "$base" 16
await host "Lua : hosting 0" 300 || status=1
"$relay" "$relay_port" "$base" "$loss" "$duplicate" "$reorder" "$least" "$most" \
  >"$out/relay.txt" 2>&1 &
relay_pid=$!
pids+=("$relay_pid")
# The guest searches and joins at the relay's port alone.
start guest "$guest_program" guest "$relay_port" 1
await guest "Lua : joined 0" 300 || status=1
receiver=guest
[ "$ending" = guest-close ] && receiver=host
started=$(date +%s)
await "$receiver" "Lua : end " "$limit" || status=1
took=$(($(date +%s) - started))
kill -TERM "$relay_pid" 2>/dev/null || true
wait "$relay_pid" 2>/dev/null || true

heard="$(log_of "$receiver" | grep -F "Lua : end " | head -n 1 | sed 's/.*Lua : end //' | tr -d '\r')"
sent="$(log_of "$( [ "$receiver" = guest ] && echo host || echo guest)" | grep -F "Lua : sent " |
  head -n 1 | sed 's/.*Lua : sent //' | tr -d '\r')"
letgo="$(cat "$out"/host/docs/Vantrell/Debug\ Logs/Vantrell.txt \
  "$out"/guest/docs/Vantrell/Debug\ Logs/Vantrell.txt 2>/dev/null | grep -F "let go" | tr -d '\r' || true)"
{
  echo "net-rough-session: end $ending, $events events ($([ "$stream" -gt 0 ] &&
    echo "$stream a second" || echo "at once")) after $play ms of play; link losing" \
    "$loss%, doubling $duplicate%, holding $reorder% longer, $delay ms each way; time-out" \
    "$timeout ms; host $host_program, guest $guest_program"
  echo "  the sender: sent $sent"
  echo "  the $receiver heard: end $heard (within $took s of the guest's join)"
  sed 's/^/  /' "$out/relay.txt"
  if [ -n "$letgo" ]; then
    echo "  let go:"
    printf '%s\n' "$letgo" | sed 's/^/    /'
  fi
} | tee "$out/report.txt"
case "$heard" in
  *"after $events of $events, in order;"*) ;;
  *) status=1 ;;
esac
[ -z "$letgo" ] || status=1
exit "$status"
