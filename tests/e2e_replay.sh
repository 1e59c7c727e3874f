#!/usr/bin/env bash
# Replays the committed recording in an Xvfb window: it opens on the title
# screen, and Escape stops it with status 0 and no output.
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

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xpid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

SDL_AUDIODRIVER=dummy "$game" --replay "$here/data/demo.dwr" >"$work/out" 2>"$work/err" &
gamepid=$!
win=""
for _ in $(seq 100); do
  win="$(xdotool search --name '^Drizzlewick$' 2>/dev/null | head -n1 || true)"
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || { echo "no window"; cat "$work/err"; exit 1; }

title() {
  # Looked up afresh: the first window found can be replaced as the video
  # path starts.
  win="$(xdotool search --name '^Drizzlewick$' 2>/dev/null | tail -n1 || true)"
  xwd -silent -id "$win" >"$work/shot.xwd" 2>/dev/null || return 1
  python3 "$here/xwd_pixel.py" "$work/shot.xwd" 600 100 |
    awk 'function d(a, c) { return a > c ? a - c : c - a }
         { exit !(d($1, 123) <= 4 && d($2, 138) <= 4 && d($3, 176) <= 4) }'
}
# The recording stays on the title for over a second before its first key.
seen=""
for _ in $(seq 30); do
  if title; then seen=1; break; fi
  sleep 0.1
done
[ -n "$seen" ] || { echo "the replay did not open on the title screen"; exit 1; }
kill -0 "$gamepid" || { echo "the replay ended by itself"; cat "$work/err"; exit 1; }
xdotool windowfocus --sync "$win"
xdotool key --window "$win" Escape
status=0
wait "$gamepid" || status=$?
gamepid=""
if [ "$status" -ne 0 ]; then echo "exit status $status"; cat "$work/err"; exit 1; fi
if [ -s "$work/out" ] || [ -s "$work/err" ]; then echo "unexpected output:"; cat "$work/out" "$work/err"; exit 1; fi
echo "e2e replay: opened on the title, Escape stopped it with status 0"
