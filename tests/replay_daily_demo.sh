#!/usr/bin/env bash
# Replays the committed recording of a day's rain headless and wants exactly
# its summary: the replay makes the clock again from the day alone, so the
# summary depends on nothing but the file and the pack.
# Usage: replay_daily_demo.sh PATH_TO_DWGAME (run from the directory holding res/)
set -euo pipefail
game="$1"
data="$(cd "$(dirname "${BASH_SOURCE[0]}")/data" && pwd)"
"$game" --replay "$data/daily-demo.dwr" --headless | diff -u --label daily-demo.summary --label replay \
  "$data/daily-demo.summary" -
