#!/usr/bin/env bash
# Drives the real game in an Xvfb window through what the display can do to
# it: unmapped and mapped again (what minimising and restoring do under a
# window manager), covered by another window and uncovered (expose), focus
# taken by another window and given back. After each, the game must have
# kept running: the keys sent meanwhile have moved it on, and the screen
# shows where they led. Escape then ends it with status 0.
# Usage: e2e_window_events.sh PATH_TO_DWGAME (run from the directory holding res/)
set -euo pipefail
game="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
cleanup() {
  [ -n "${coverpid:-}" ] && kill "$coverpid" 2>/dev/null || true
  [ -n "${gamepid:-}" ] && kill "$gamepid" 2>/dev/null || true
  [ -n "${xpid:-}" ] && kill "$xpid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

. "$here/xvfb.sh"
start_xvfb

SDL_AUDIODRIVER=dummy "$game" >"$work/out" 2>"$work/err" &
gamepid=$!

find_window() {
  local name="$1" w=""
  for _ in $(seq 300); do
    w="$(xdotool search --name "$name" 2>/dev/null | head -n1 || true)"
    [ -n "$w" ] && break
    sleep 0.1
  done
  echo "$w"
}
win="$(find_window '^Drizzlewick$')"
[ -n "$win" ] || { echo "no window"; cat "$work/err"; exit 1; }
xdotool windowfocus --sync "$win"

press() { xdotool key --window "$win" "$@"; }
tap_x() { xdotool keydown --window "$win" x; sleep 0.2; xdotool keyup --window "$win" x; }
alive() {
  kill -0 "$gamepid" 2>/dev/null || { echo "the game ended during: $1"; cat "$work/err"; exit 1; }
}

# Waits out the cross-fade (or, with WAIT set, that long), then wants `need`
# of the points to match, looking again for up to SLACK seconds more (a
# loaded machine draws late; default 8).
expect() {
  local what="$1" need="$2"
  shift 2
  sleep "${WAIT:-1.2}"
  local got tries
  tries="$(awk -v s="${SLACK:-8}" 'BEGIN { print int(s / 0.2) }')"
  for _ in $(seq 0 "$tries"); do
    got="$(matches "$@")"
    [ "$got" -ge "$need" ] && { echo "saw the $what screen"; return 0; }
    sleep 0.2
  done
  echo "expected the $what screen: $got of the points matched"
  exit 1
}

title=(123 138 176 600 100)
help=(34 40 72 600 100)
sky=(133 159 192 600 100 420 120 200 150)
veil=(92 109 139 600 100)

expect title 1 "${title[@]}"

# Unmapped: the keys sent meanwhile open the help screen, shown once mapped.
xdotool windowunmap --sync "$win"
sleep 1
press Down; press z
sleep 1.5
alive "unmapped"
xdotool windowmap --sync "$win"
# Already faded in: a game that had stopped while unmapped would only start
# the 17-frame fade now.
WAIT=0.3 SLACK=0 expect help 1 "${help[@]}"

# Covered by another window, then uncovered: back to the title meanwhile.
xclock -geometry 800x600+0+0 >/dev/null 2>&1 &
coverpid=$!
cover="$(find_window '^xclock$')"
[ -n "$cover" ] || { echo "no covering window"; exit 1; }
sleep 0.5
press x; press Up
sleep 1.5
alive "covered"
kill "$coverpid"; wait "$coverpid" 2>/dev/null || true
coverpid=""
WAIT=0.3 SLACK=0 expect title 1 "${title[@]}"

# Focus taken by another window: the game goes on and a start key still counts.
xclock -geometry 100x100+650+450 >/dev/null 2>&1 &
coverpid=$!
other="$(find_window '^xclock$')"
[ -n "$other" ] || { echo "no window to take the focus"; exit 1; }
xdotool windowfocus --sync "$other"
press z
alive "unfocused"
expect play 2 "${sky[@]}"
xdotool windowfocus --sync "$win"
kill "$coverpid"; wait "$coverpid" 2>/dev/null || true
coverpid=""

# Unmapped during play, mapped again: play goes on, and pauses as ever.
xdotool windowunmap --sync "$win"
sleep 2
alive "unmapped in play"
xdotool windowmap --sync "$win"
xdotool windowfocus --sync "$win"
expect play 2 "${sky[@]}"
tap_x; expect pause 1 "${veil[@]}"
press r; expect title 1 "${title[@]}"

press Escape
status=0
wait "$gamepid" || status=$?
gamepid=""
if [ "$status" -ne 0 ]; then echo "exit status $status"; cat "$work/err"; exit 1; fi
if [ -s "$work/out" ]; then echo "unexpected output:"; cat "$work/out"; exit 1; fi
echo "e2e window events: unmapped, covered, unfocused and unmapped in play; the game kept running and Escape ended it with status 0"
