# Shared by the scripts that play network sessions of games on this machine
# (net-flood-session.sh, net-rough-session.sh); sourced, with `out` naming the run's folder
# and `script_name` the script (for its messages). The processes started go into `pids`, which
# the exit trap ends.

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

# free_ports FIRST STRIDE COUNT: the first of COUNT ports, from candidates FIRST + k * STRIDE,
# none of which is bound now; empty when none is free.
free_ports() {
  local first="$1" stride="$2" count="$3" candidate
  for try in $(seq 0 200); do
    candidate=$((first + (($$ + try * 37) % 1000) * stride))
    if ! ss -Hlun | awk '{print $4}' |
      grep -Eq ":($(seq -s '|' "$candidate" $((candidate + count - 1))))\$"; then
      echo "$candidate"
      return
    fi
  done
}

log_of() { cat "$out/$1/docs/Vantrell/Debug Logs/Vantrell.txt" 2>/dev/null || true; }

# await GAME TEXT SECONDS: until the game's log holds the text.
await() {
  local limit=$(($(date +%s) + $3))
  until log_of "$1" | grep -qF "$2"; do
    if [ "$(date +%s)" -ge "$limit" ]; then
      echo "$script_name: $1 never logged \"$2\"" >&2
      return 1
    fi
    sleep 1
  done
}
