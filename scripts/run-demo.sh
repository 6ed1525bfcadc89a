#!/usr/bin/env bash
# Sets the machine up, builds the game (only the game: its data is committed in demo/),
# and runs it on the demo data.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh" default vantrell
cd "$here/demo"
exec "$here/build/default/app/vantrell" "$@"
