#!/usr/bin/env bash
# Prepares a Debian 12 machine for building and testing: system packages, the
# luabind sources (built by our CMake) and nothing else. Quick when all is there.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  build-essential cmake ninja-build ccache pkg-config dpkg-dev
  liblua5.1-0-dev libboost-dev libphysfs-dev zlib1g-dev libutfcpp-dev
  libsdl2-dev libx11-dev libepoxy-dev libopenal-dev libvorbis-dev libenet-dev libstb-dev
  libgtest-dev libgmock-dev googletest
  clang libclang-rt-14-dev clang-format lld
  xvfb xauth openbox libegl1 libegl-mesa0 libgl1-mesa-dri libgles2
  zip unzip python3
)

sudo_cmd=()
if [ "$(id -u)" != 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# The luabind sources come from the machine's own archives: unless it has source
# entries of its own, each of its binary entries of this release gets a source entry
# with the same URIs, suites and keyring (so mirrors keep working and no file here names
# a package host). The entry file is rewritten when the machine's entries change.
need_src=0
own_src=/etc/apt/sources.list.d/vantrell-src.sources
if ! grep -qsE '^Types:.*deb-src' --exclude="$(basename "$own_src")" /etc/apt/sources.list.d/*.sources &&
   ! grep -qsE '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list; then
  derived="$("$here/scripts/derive-source-entries.sh")"
  if [ -z "$derived" ]; then
    echo "setup: no apt source of this release to take the source packages from" >&2
    exit 1
  fi
  if [ "$derived" != "$(cat "$own_src" 2>/dev/null)" ]; then
    printf '%s\n' "$derived" | "${sudo_cmd[@]}" tee "$own_src" >/dev/null
    need_src=1
  fi
fi

deps="${VANTRELL_DEPS_DIR:-$here/.deps}"
luabind_dir="$deps/luabind"

if [ "${#missing[@]}" -gt 0 ] || [ "$need_src" = 1 ] || [ ! -f "$luabind_dir/src/class.cpp" ]; then
  "${sudo_cmd[@]}" apt-get update -qq
fi
if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [ ! -f "$luabind_dir/src/class.cpp" ]; then
  echo "setup: fetching the luabind sources"
  mkdir -p "$deps"
  tmp="$(mktemp -d "$deps/fetch.XXXXXX")"
  (cd "$tmp" && apt-get source -qq luabind >/dev/null 2>&1)
  src="$(find "$tmp" -maxdepth 1 -type d -name 'luabind-*' | head -n 1)"
  if [ -z "$src" ] || [ ! -f "$src/src/class.cpp" ]; then
    echo "setup: could not fetch the luabind sources" >&2
    exit 1
  fi
  rm -rf "$luabind_dir"
  mv "$src" "$luabind_dir"
  rm -rf "$tmp"
fi
