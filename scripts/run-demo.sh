#!/usr/bin/env bash
# Sets the machine up, builds, and runs the game on the demo data.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh" default
cd "$here/demo"
exec "$here/build/default/app/vantrell" "$@"
