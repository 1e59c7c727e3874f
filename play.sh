#!/usr/bin/env bash
# Sets up, builds and starts the game.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$here/scripts/setup.sh"
# The game reads its files from res/ under the working directory.
cd "${DW_BUILD_DIR:-$here/build}"
exec ./dwgame
