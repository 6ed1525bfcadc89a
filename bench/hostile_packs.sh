#!/usr/bin/env bash
# Runs the game headless on a scratch copy of demo/ (the world demo, FRAMES frames), once as
# it is and once with each hostile pack as its Update.zip, and prints each run's peak
# resident memory, wall and processor seconds, exit code and what the log says of the pack.
#
#   bench/hostile_packs.sh [GAME] [PACK...]        (from the project's root)
#
# GAME is the executable (build/default/app/vantrell); PACKs name the packs to run (all
# when none is named):
#   sound    Assets/Sounds/click.wav, 2 GiB of silence (deflated: a 2 MB pack)
#   shader   Assets/Shaders/Shared/particle.fx, 2 GiB
#   model    Assets/Model3D/Beacon_smf/models/Beacon.smf, 1 GiB
#   script   Assets/Scripts/Tour/Network.lua, 1 GiB of comment
#   lying    a 5 KB pack whose directory claims 2,000,000,000 bytes for click.wav
#   entries  100,000 empty files
# Nothing is timed against a limit: the figures are for reading.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
game=${1:-$here/build/default/app/vantrell}
[ $# -gt 0 ] && shift
packs=("$@")
[ ${#packs[@]} -eq 0 ] && packs=(sound shader model script lying entries)
[ -x "$game" ] || { echo "no $game: build the game first"; exit 2; }
game=$(realpath "$game")
work=$(mktemp -d -t hostile-packs.XXXX)
trap 'rm -rf "$work"' EXIT

make_pack() {
  python3 - "$1" "$2" <<'PY'
import struct, sys, zipfile
kind, path = sys.argv[1], sys.argv[2]
GiB = 1 << 30
def big(name, size, fill=b'\0', head=b''):
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED, allowZip64=True) as z:
        info = zipfile.ZipInfo(name)
        info.compress_type = zipfile.ZIP_DEFLATED
        with z.open(info, 'w', force_zip64=True) as f:
            f.write(head)
            chunk = fill * (1 << 20)
            left = size - len(head)
            while left > 0:
                piece = chunk[:min(left, len(chunk))]
                f.write(piece)
                left -= len(piece)
if kind == 'sound':
    big('Assets/Sounds/click.wav', 2 * GiB - 1)
elif kind == 'shader':
    big('Assets/Shaders/Shared/particle.fx', 2 * GiB - 1, b' ')
elif kind == 'model':
    big('Assets/Model3D/Beacon_smf/models/Beacon.smf', GiB)
elif kind == 'script':
    big('Assets/Scripts/Tour/Network.lua', GiB, b'-', b'--')
elif kind == 'lying':
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('Assets/Sounds/click.wav', b'\0' * 5000000)
    data = bytearray(open(path, 'rb').read())
    for signature, at in ((b'PK\x01\x02', 24), (b'PK\x03\x04', 22)):
        where = data.find(signature)
        data[where + at:where + at + 4] = struct.pack('<I', 2000000000)
    open(path, 'wb').write(data)
elif kind == 'entries':
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_STORED, allowZip64=True) as z:
        for i in range(100000):
            z.writestr('Assets/Pack/Folder%d/File%d.png' % (i // 100, i), b'')
PY
}

run() {  # name, pack file or ""
  local data="$work/data" home="$work/home"
  rm -rf "$data" "$home"
  cp -r "$here/demo" "$data"
  mkdir -p "$home"
  [ -n "$2" ] && cp "$2" "$data/Update.zip"
  local size=""
  [ -n "$2" ] && size="$(($(stat -c %s "$2") / 1024)) KB pack"
  (cd "$data" && HOME="$home" VANTRELL_DOCUMENTS_DIR="$home/docs" XDG_CONFIG_HOME="$home/config" \
    XDG_RUNTIME_DIR="$home" VANTRELL_DEMO=world VANTRELL_FRAME_LIMIT="${FRAMES:-60}" \
    SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null ASAN_OPTIONS=detect_leaks=0 \
    /usr/bin/time -f "%M %e %U %S %x" -o "$work/time" timeout -k 5 600 "$game" >/dev/null 2>&1)
  # The last line: time writes a line of its own first when the game fails.
  read -r peak wall user system code < <(tail -n 1 "$work/time")
  printf '%-8s %8d MB %8.1f s %8.1f CPU-s  exit %s  %s\n' "$1" "$((peak / 1024))" "$wall" \
    "$(awk "BEGIN { print $user + $system }")" "$code" "$size"
  local log
  log=$(find "$home" -name Vantrell.txt | head -n 1)
  [ -n "$log" ] && [ -n "$2" ] && grep -a -E "refused|holds [0-9]+ entries|ASSERT" "$log" | tr -d '\r' |
    sed 's/^[0-9-]*: /           /' | head -n 5
}

run plain ""
for pack in "${packs[@]}"; do
  make_pack "$pack" "$work/$pack.zip"
  run "$pack" "$work/$pack.zip"
  rm -f "$work/$pack.zip"
done
