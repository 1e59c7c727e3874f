#!/usr/bin/env bash
# Replays the committed recording in an Xvfb window: it opens its window and
# keeps going at the recorded pace (the recording lasts over a minute), and
# Escape stops it early with status 0 and no output.
# Usage: e2e_replay.sh PATH_TO_DWGAME (run from the directory holding res/)
set -euo pipefail
game="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
cleanup() {
  [ -n "${gamepid:-}" ] && kill "$gamepid" 2>/dev/null || true
  [ -n "${xpid:-}" ] && kill "$xpid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

. "$here/xvfb.sh"
start_xvfb

SDL_AUDIODRIVER=dummy "$game" --replay "$here/data/demo.dwr" >"$work/out" 2>"$work/err" &
gamepid=$!
find_window || { echo "no window"; cat "$work/err"; exit 1; }
sleep 2

kill -0 "$gamepid" || { echo "the replay ended by itself"; cat "$work/err"; exit 1; }
# Escape until it is gone: a key sent before the window has the focus is lost.
stopped=""
for _ in $(seq 40); do
  win="$(xdotool search --name '^Drizzlewick$' 2>/dev/null | tail -n1 || true)"
  timeout 5 xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key --window "$win" Escape 2>/dev/null || true
  sleep 0.5
  kill -0 "$gamepid" 2>/dev/null || { stopped=1; break; }
done
[ -n "$stopped" ] || { echo "Escape did not stop the replay"; exit 1; }
status=0
wait "$gamepid" || status=$?
gamepid=""
if [ "$status" -ne 0 ]; then echo "exit status $status"; cat "$work/err"; exit 1; fi
if [ -s "$work/out" ] || [ -s "$work/err" ]; then echo "unexpected output:"; cat "$work/out" "$work/err"; exit 1; fi
echo "e2e replay: the window opened and Escape stopped the replay with status 0"
