#!/usr/bin/env bash
# Replays the committed recording headless and wants exactly its summary, the
# one docs/replay.md shows.
# Usage: replay_demo.sh PATH_TO_DWGAME (run from the directory holding res/)
set -euo pipefail
game="$1"
data="$(cd "$(dirname "${BASH_SOURCE[0]}")/data" && pwd)"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
"$game" --replay "$data/demo.dwr" --headless >"$out"
diff -u "$data/demo.summary" "$out"
# The example summary in docs/replay.md is the committed demo's.
sed -n '/^    passes: /,/^    window hash: /s/^    //p' "$data/../../docs/replay.md" | diff -u "$data/demo.summary" - ||
  { echo "docs/replay.md shows another summary than tests/data/demo.summary" >&2; exit 1; }
