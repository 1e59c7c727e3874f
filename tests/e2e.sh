#!/usr/bin/env bash
# Drives the real game in an Xvfb window: title, help, title, play, pause,
# play, pause, title, then Escape, which must end it with status 0. Each
# screen is captured and must differ from the one before it.
# Usage: e2e.sh PATH_TO_DWGAME (run from the directory holding res/)
set -euo pipefail
game="$1"
work="$(mktemp -d)"
cleanup() {
  [ -n "${gamepid:-}" ] && kill "$gamepid" 2>/dev/null || true
  [ -n "${xpid:-}" ] && kill "$xpid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number once it is ready.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xpid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

SDL_AUDIODRIVER=dummy "$game" >"$work/out" 2>"$work/err" &
gamepid=$!

win=""
for _ in $(seq 100); do
  win="$(xdotool search --name '^Drizzlewick$' 2>/dev/null | head -n1 || true)"
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || { echo "no window"; cat "$work/err"; exit 1; }
xdotool windowfocus --sync "$win"

shot() { sleep "${2:-1}"; xwd -silent -id "$win" | md5sum | cut -d' ' -f1 >"$work/$1"; }
differs() {
  if cmp -s "$work/$1" "$work/$2"; then echo "screen $2 looks like $1"; exit 1; fi
}
press() { xdotool key --window "$win" "$@"; }

shot title 1.5
press Down; press z; shot help
differs title help
press x; press Up; shot title2
differs help title2
press z; shot game 1.5
differs title2 game
xdotool keydown x; sleep 0.2; xdotool keyup x; shot paused
differs game paused
press c; shot game2
differs paused game2
xdotool keydown x; sleep 0.2; xdotool keyup x; sleep 0.3; press r; shot title3
differs game2 title3
press Escape
status=0
for _ in $(seq 50); do
  if ! kill -0 "$gamepid" 2>/dev/null; then break; fi
  sleep 0.1
done
wait "$gamepid" || status=$?
gamepid=""
if [ "$status" -ne 0 ]; then echo "exit status $status"; cat "$work/err"; exit 1; fi
[ -s "$work/out" ] && { echo "unexpected output:"; cat "$work/out"; exit 1; }
echo "e2e: title, help, play, pause and quit all shown; exit status 0"
