#!/usr/bin/env bash
# Plays one network session of three games on this machine under a flood, as a hostile
# stranger and a slow or loaded machine would have it: a host and two guests of the demo
# (headless, each with folders of its own), while a stranger (net_flood) sends junk
# datagrams and requests for a connection from many addresses and ports to the host's
# port, or strangers join the session as games do and send hostile shapes on their
# connections, and busy processes load the machine. The guests greet every two seconds
# and send their walker's place five times a second. The games run a copy of the demo
# whose start-up also loads tests/net/SessionFigures.lua (each counts the time between
# its frames and sends the others its clock ten times a second, and logs the figures) and
# tests/net/RoomForStrangers.lua (the host offers eight places).
# At the end it reports, per game: how it ended (its exit code), the session's lines of
# its log (players joining and leaving, greetings received), the junk and request
# reports of the session layer, the host's time between frames (99th percentile and
# longest), the delay of each other player's stamps (99th percentile and most), the
# players the host let go and why, and every sanitizer report, and exits 1 when a game
# did not end by itself with 0, a guest left or lost the session before its end, or a
# sanitizer reported anything.
#
#   scripts/net-flood-session.sh [options]
#     --seconds N        how long the guests play (600, game time from their load); the
#                        host plays until they have ended, then is ended as the system
#                        ends a program at logout (SIGTERM)
#     --guests CONFIG    the build of the two guests: default, sanitize or thread (sanitize)
#     --host CONFIG      the build of the host (default)
#     --host-program PATH  the host's game program instead (another checkout's build)
#     --junk N           junk datagrams a second at the host's port (1000)
#     --requests N       requests for a connection a second (1000)
#     --ticketed         the requests carry tickets their addresses received
#     --strangers LETTERS  strangers that join the session, one for each letter, each
#                        sending the shape its letter names (net_flood; a: empty messages
#                        at random ahead of a gap, b: the same descending, c: duplicates
#                        behind a gap, d: copies of an unfinished message's fragment, e:
#                        large messages then one-byte ones, beside one more that reads
#                        nothing): "aaa" is three of shape a, "acd" one each (none)
#     --strangers-after N  seconds after the session formed that they join (10)
#     --load N           busy processes loading the machine meanwhile (the CPU count)
#     --host-cpus LIST   the CPUs the host may run on (taskset), to hold its frames down
#     --out DIR          where the games' folders and the report go (a new folder in /tmp)
#     --help             this text
#
# Needs build/<config>/app/vantrell of each configuration named (but the host's, with
# --host-program) and build/default/tests/net/net_flood (scripts/build.sh default;
# scripts/build.sh sanitize; scripts/build.sh thread vantrell). The sanitizers write their reports into the out
# folder (ASan and UBSan stop the game at the first; TSan reports every race and goes on,
# leaving out races inside the uninstrumented audio and GL libraries:
# tests/thread-libraries.tsan.supp).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

seconds=600 guests=sanitize host=default junk=1000 requests=1000 ticketed="" load="$(nproc)"
host_cpus="" out="" strangers="" strangers_after=10 host_program=""
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --guests) guests="$2"; shift 2 ;;
    --host) host="$2"; shift 2 ;;
    --junk) junk="$2"; shift 2 ;;
    --requests) requests="$2"; shift 2 ;;
    --ticketed) ticketed=ticketed; shift ;;
    --strangers) strangers="$2"; shift 2 ;;
    --strangers-after) strangers_after="$2"; shift 2 ;;
    --host-program) host_program="$2"; shift 2 ;;
    --load) load="$2"; shift 2 ;;
    --host-cpus) host_cpus="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --help) sed -n '2,/^set -euo/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;;
    *) echo "net-flood-session: unknown option $1" >&2; exit 2 ;;
  esac
done
for config in $([ -n "$host_program" ] || echo "$host") "$guests"; do
  [ -x "$here/build/$config/app/vantrell" ] ||
    { echo "net-flood-session: build/$config/app/vantrell is missing" >&2; exit 2; }
done
[ -z "$host_program" ] || [ -x "$host_program" ] ||
  { echo "net-flood-session: $host_program is missing" >&2; exit 2; }
flooder="$here/build/default/tests/net/net_flood"
[ -x "$flooder" ] || { echo "net-flood-session: $flooder is missing" >&2; exit 2; }
[ -n "$out" ] || out="$(mktemp -d /tmp/vantrell-flood-session-XXXXXX)"
mkdir -p "$out"
# The games' data: the demo, whose start-up ends by loading the figures' script and
# giving the session room for strangers (eight places).
rm -rf "$out/demo"
cp -r "$here/demo" "$out/demo"
for script in SessionFigures RoomForStrangers; do
  cp "$here/tests/net/$script.lua" "$out/demo/Assets/Scripts/$script.lua"
  printf '\ndofile("Assets/Scripts/%s.lua")\n' "$script" >>"$out/demo/Assets/Scripts/Startup.lua"
done

script_name=net-flood-session
. "$here/scripts/session-games.sh"
# A port range of this run's own (16 ports, none bound now).
base="$(free_ports 40000 16 16)"
[ -n "$base" ] || { echo "net-flood-session: no free port range" >&2; exit 2; }

# start NAME CONFIG MODE [LIMIT_MS]: one game in its folder; its pid in the variable
# NAME_pid.
start() {
  local name="$1" config="$2" mode="$3" limit="${4:-}" home="$out/$1"
  mkdir -p "$home/run" "$home/docs" "$home/config" "$home/home" "$home/reports"
  local wrap=() program="$here/build/$config/app/vantrell"
  [ "$name" = host ] && [ -n "$host_cpus" ] && wrap=(taskset -c "$host_cpus")
  [ "$name" = host ] && [ -n "$host_program" ] && program="$host_program"
  (
    cd "$out/demo"
    exec env SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null \
      HOME="$home/home" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/config" \
      VANTRELL_DOCUMENTS_DIR="$home/docs" VANTRELL_NET_PORT_BASE="$base" \
      VANTRELL_DEMO_NET="$mode" ${limit:+VANTRELL_TIME_LIMIT="$limit"} \
      ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:log_path=$home/reports/asan" \
      LSAN_OPTIONS="suppressions=$here/tests/gl-driver.lsan.supp" \
      UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$home/reports/ubsan" \
      TSAN_OPTIONS="halt_on_error=0:second_deadlock_stack=1:log_path=$home/reports/tsan:suppressions=$here/tests/thread-libraries.tsan.supp" \
      "${wrap[@]}" "$program" -r 640x480
  ) >"$home/output.txt" 2>&1 &
  pids+=("$!")
  printf -v "${name}_pid" '%s' "$!"
}


echo "net-flood-session: port range $base, out folder $out"
for i in $(seq 1 "$load"); do
  (exec nice -n 5 sh -c 'while :; do :; done') &
  pids+=("$!")
done
started=$(date +%s)
start host "$host" host
await host "Network: hosting 0" 300
: >"$out/flood.txt"
flood_pid=""
if [ "$junk" -gt 0 ] || [ "$requests" -gt 0 ]; then
  "$flooder" Vantrell "$base" "$((seconds + 60))" "$junk" "$requests" $ticketed >"$out/flood.txt" 2>&1 &
  flood_pid=$!
  pids+=("$flood_pid")
fi
start guest1 "$guests" join $((seconds * 1000))
start guest2 "$guests" join:127.0.0.1 $((seconds * 1000))
await guest1 "Network: joined 0" 900 || true
await guest2 "Network: joined 0" 900 || true
echo "net-flood-session: the session formed after $(($(date +%s) - started)) s; playing"
: >"$out/strangers.txt"
strangers_pid=""
if [ -n "$strangers" ]; then
  sleep "$strangers_after"
  "$flooder" Vantrell "$base" "$((seconds + 60))" strangers "$strangers" >"$out/strangers.txt" 2>&1 &
  strangers_pid=$!
  pids+=("$strangers_pid")
  echo "net-flood-session: strangers $strangers joined at $(($(date +%s) - started)) s"
fi

# The guests end by themselves (their time limits count game time from their load), then
# the stranger (which prints what it sent and what the host's socket dropped), then the
# host.
status=0
for name in guest1 guest2; do
  pid_var="${name}_pid"
  code=0
  wait "${!pid_var}" || code=$?
  printf -v "${name}_code" '%s' "$code"
done
for pid in $flood_pid $strangers_pid; do
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
done
kill -TERM "$host_pid" 2>/dev/null || true
for _ in $(seq 1 120); do kill -0 "$host_pid" 2>/dev/null || break; sleep 1; done
kill -9 "$host_pid" 2>/dev/null || true
host_code=0
wait "$host_pid" || host_code=$?

report="$out/report.txt"
{
  echo "net-flood-session: $seconds s, host $host, guests $guests, junk $junk/s," \
    "requests $requests/s ${ticketed:+(ticketed)}, strangers ${strangers:-none}, load $load," \
    "host CPUs ${host_cpus:-all}, host program ${host_program:-build/$host/app/vantrell}"
  cat "$out/flood.txt" "$out/strangers.txt"
  for name in host guest1 guest2; do
    code_var="${name}_code"
    log="$(log_of "$name")"
    echo
    echo "== $name: exit code ${!code_var}"
    echo "   greetings received: $(grep -c "Network: received Greeting" <<<"$log" || true)"
    echo "   players joined: $(grep -c "Network: PlayerJoined" <<<"$log" || true)," \
      "left: $(grep -c "Network: PlayerLeft" <<<"$log" || true)," \
      "session ends: $(grep -cE "Network: (Kicked|HostTerminatedSession|ConnectionLost)" <<<"$log" || true)"
    grep -E "Network: (PlayerLeft|Kicked|HostTerminatedSession|ConnectionLost|left the session)|dplay8:" \
      <<<"$log" | head -40 | sed 's/^/   /' || true
    # The last figures the game logged (since the session began).
    last_frames="$(grep -F "Figures: frames" <<<"$log" | tail -1 | tr -d '\r' || true)"
    echo "   ${last_frames:-Figures: none logged}"
    stamps="$(grep -F "Figures: stamps from" <<<"$log" | tr -d '\r' || true)"
    for sender in $(sed -n 's/.*Figures: stamps from .* (\([0-9]*\)):.*/\1/p' <<<"$stamps" | sort -u); do
      grep -F "($sender):" <<<"$stamps" | tail -1 | sed 's/^.*Figures/   Figures/'
    done
    for file in "$out/$name/reports/"*; do
      [ -e "$file" ] || continue
      echo "   sanitizer report $file:"
      head -60 "$file" | sed 's/^/     /'
    done
    [ "${!code_var}" = 0 ] || status=1
    ls "$out/$name/reports/"* >/dev/null 2>&1 && status=1
  done
  # A guest lost or left the session before its own end: the host logs PlayerLeft before
  # the guests' time was up (they end within seconds of each other, at the end).
  for name in guest1 guest2; do
    if log_of "$name" | grep -qE "Network: (ConnectionLost|Kicked|HostTerminatedSession)"; then
      echo "net-flood-session: $name lost its session"
      status=1
    fi
  done
  # The figures in one place: the host's frames, the honest players' delays (the most of
  # any of the games' 99th percentiles and of their most), and who the host let go, why.
  echo
  host_frames="$(log_of host | grep -F "Figures: frames" | tail -1 | tr -d '\r')"
  echo "== figures"
  echo "   host: ${host_frames#*Figures: }"
  worst_p99=0 worst_most=0
  for name in host guest1 guest2; do
    while read -r p99 most; do
      [ -n "$p99" ] || continue
      [ "$p99" -gt "$worst_p99" ] && worst_p99=$p99
      [ "$most" -gt "$worst_most" ] && worst_most=$most
    done < <(log_of "$name" | grep -F "Figures: stamps from" | tr -d '\r' |
             sed -n 's/.*Figures: stamps from \(.* ([0-9]*)\):.*delay p99 \([0-9]*\) ms, most \([0-9]*\) ms/\1|\2 \3/p' |
             awk -F'|' '{last[$1]=$2} END {for (s in last) print last[s]}')
  done
  echo "   honest players' stamps: delay p99 $worst_p99 ms (the most of the games'), most $worst_most ms"
  echo "   let go by the host:"
  log_of host | tr -d '\r' | grep -E "dplay8: player [0-9]+ .*let go|Network: PlayerLeft" |
    sed 's/^.*\(dplay8: \|Network: \)/     \1/' || true
  echo
  echo "net-flood-session: $([ $status = 0 ] && echo clean || echo "FAILED")"
} | tee "$report"
# (The report's status was judged in its own subshell.)
grep -q "^net-flood-session: clean$" "$report" || exit 1
