#!/usr/bin/env bash
# Replays the committed recording headless and wants exactly its summary.
# Usage: replay_demo.sh PATH_TO_DWGAME (run from the directory holding res/)
set -euo pipefail
game="$1"
data="$(cd "$(dirname "${BASH_SOURCE[0]}")/data" && pwd)"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
"$game" --replay "$data/demo.dwr" --headless >"$out"
diff -u "$data/demo.summary" "$out"
