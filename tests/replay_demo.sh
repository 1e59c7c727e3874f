#!/usr/bin/env bash
# Replays the committed recording headless and wants exactly its summary, the
# one docs/replay.md shows: with the machine's fonts, with no fonts at all and
# with only DejaVu, since the summary may depend on nothing but the recording
# and the pack.
# Usage: replay_demo.sh PATH_TO_DWGAME (run from the directory holding res/)
set -euo pipefail
game="$1"
data="$(cd "$(dirname "${BASH_SOURCE[0]}")/data" && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cat >"$scratch/none.conf" <<CONF
<?xml version="1.0"?>
<fontconfig><cachedir>$scratch/cache</cachedir></fontconfig>
CONF
cat >"$scratch/dejavu.conf" <<CONF
<?xml version="1.0"?>
<fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir><cachedir>$scratch/cache</cachedir></fontconfig>
CONF
for fonts in system none dejavu; do
  if [ "$fonts" = system ]; then
    "$game" --replay "$data/demo.dwr" --headless >"$scratch/out"
  else
    FONTCONFIG_FILE="$scratch/$fonts.conf" "$game" --replay "$data/demo.dwr" --headless >"$scratch/out"
  fi
  diff -u --label "demo.summary" --label "replay with $fonts fonts" "$data/demo.summary" "$scratch/out"
done
# The example summary in docs/replay.md is the committed demo's.
sed -n '/^    passes: /,/^    window hash: /s/^    //p' "$data/../../docs/replay.md" | diff -u "$data/demo.summary" - ||
  { echo "docs/replay.md shows another summary than tests/data/demo.summary" >&2; exit 1; }
