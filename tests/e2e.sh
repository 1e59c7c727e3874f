#!/usr/bin/env bash
# Drives the real game in an Xvfb window: title, help, title, play, pause,
# play, pause, title, then Escape, which must end it with status 0. Each
# screen is recognised by the colour of a few of its pixels.
# Usage: e2e.sh PATH_TO_DWGAME (run from the directory holding res/)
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

SDL_AUDIODRIVER=dummy "$game" >"$work/out" 2>"$work/err" &
gamepid=$!

find_window || { echo "no window"; cat "$work/err"; exit 1; }
xdotool windowfocus --sync "$win"

press() { xdotool key --window "$win" "$@"; }
tap_x() { xdotool keydown x; sleep 0.2; xdotool keyup x; }

# Wants `need` of the points to match, looking every 0.2 s for up to 20 s:
# the points match as the 17-frame cross-fade ends, and a loaded machine
# draws late.
expect() {
  local what="$1" need="$2"
  shift 2
  local got=0
  for _ in $(seq 100); do
    got="$(matches "$@")"
    if [ "$got" -ge "$need" ]; then
      echo "saw the $what screen"
      return 0
    fi
    sleep 0.2
  done
  echo "expected the $what screen: $got of the points matched"
  cat "$work/err"
  exit 1
}

# Points in the sky, where the title and help pictures are opaque, the pause
# veil is see-through and play shows the sky colour (rarely a drop).
title=(123 138 176 600 100)
help=(34 40 72 600 100)
sky=(133 159 192 600 100 420 120 200 150)
veil=(92 109 139 600 100)

expect title 1 "${title[@]}"
press Down; press z; expect help 1 "${help[@]}"
press x; press Up; expect title 1 "${title[@]}"
press z; expect play 2 "${sky[@]}"
tap_x; expect pause 1 "${veil[@]}"
press c; expect play 2 "${sky[@]}"
tap_x; expect pause 1 "${veil[@]}"
press r; expect title 1 "${title[@]}"
press Escape
status=0
wait "$gamepid" || status=$?
gamepid=""
if [ "$status" -ne 0 ]; then echo "exit status $status"; cat "$work/err"; exit 1; fi
if [ -s "$work/out" ]; then echo "unexpected output:"; cat "$work/out"; exit 1; fi
echo "e2e: title, help, play, pause and back to the title; Escape ended it with status 0"
