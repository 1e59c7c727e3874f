#!/usr/bin/env bash
# Fill scaling in the real game under Xvfb, on a 1366x768 laptop screen and a
# 1920x1080 one: the help screen (a still picture) is dumped at 1x in a
# 640x480 window, and every later dump, of the whole screen in fullscreen or
# of the window, must show that picture at the size and place wanted, centred
# on black, each game pixel a block of whole pixels (tests/xwd_fill.py).
# F10 swaps whole factors and filling in fullscreen, and steps the window
# through its scales and the largest filled window; the choice is remembered.
# Usage: e2e_fill.sh PATH_TO_DWGAME (run from the directory holding res/).
# With DW_SHOTS=DIR the dumps are kept there.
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
export XDG_DATA_HOME="$work/data"
mkdir -p "$XDG_DATA_HOME"
settings="$XDG_DATA_HOME/drizzlewick/settings.ini"

fail() { echo "$*"; [ -f "$work/err" ] && cat "$work/err"; exit 1; }

# Xvfb resets when its last client leaves, and a start in that moment finds
# no display: the game then ends at once, and is started again.
start_game() {
  local attempt
  for attempt in 1 2 3; do
    SDL_AUDIODRIVER=dummy "$game" "$@" >"$work/out" 2>"$work/err" &
    gamepid=$!
    for _ in $(seq 300); do
      win="$(xdotool search --name '^Drizzlewick$' 2>/dev/null | head -n1 || true)"
      if [ -n "$win" ]; then
        xdotool windowfocus --sync "$win"
        return 0
      fi
      kill -0 "$gamepid" 2>/dev/null || break
      sleep 0.1
    done
    echo "no window (start $attempt): $(cat "$work/err")"
    kill "$gamepid" 2>/dev/null || true
    wait "$gamepid" 2>/dev/null || true
    gamepid=""
    sleep 1
  done
  fail "no window"
}
stop_game() {
  xdotool key --window "$win" Escape
  local status=0
  wait "$gamepid" || status=$?
  gamepid=""
  [ "$status" -eq 0 ] || fail "exit status $status"
  [ ! -s "$work/out" ] || fail "unexpected output: $(cat "$work/out")"
  [ ! -s "$work/err" ] || fail "unexpected warnings: $(cat "$work/err")"
}
press() { xdotool key --window "$win" "$@"; }
size() { xdotool getwindowgeometry "$win" | awk '/Geometry/ { print $2 }'; }
wait_size() {
  for _ in $(seq 50); do [ "$(size)" = "$1" ] && return 0; sleep 0.1; done
  fail "window is $(size), not $1"
}
# From the title to the help screen, and long enough for its fade to end.
to_help() {
  sleep 1.2
  press Down
  sleep 0.3
  press z
  sleep 1.5
}

# Wants the dump (of the screen with "root", else of the window) to show the
# picture as a W x H rectangle at (X, Y); a loaded machine may draw late, so
# it looks for up to 10 s.
expect_shown() {
  local name="$1" what="$2" x="$3" y="$4" w="$5" h="$6" verdict=""
  for _ in $(seq 20); do
    if [ "$what" = root ]; then xwd -silent -root >"$work/$name.xwd"; else xwd -silent -id "$win" >"$work/$name.xwd"; fi
    if verdict="$(python3 "$here/xwd_fill.py" "$work/ref.xwd" 0 0 "$work/$name.xwd" "$x" "$y" "$w" "$h")"; then
      echo "$name: $verdict"
      [ -z "${DW_SHOTS:-}" ] || cp "$work/$name.xwd" "$DW_SHOTS/"
      return 0
    fi
    sleep 0.5
  done
  fail "$name: $verdict"
}

# 1366x768: no settings, the usual 640x480 window at 1x.
start_xvfb 1366x768x24
start_game
wait_size 640x480
to_help
xwd -silent -id "$win" >"$work/ref.xwd"
[ -z "${DW_SHOTS:-}" ] || cp "$work/ref.xwd" "$DW_SHOTS/"
# Fullscreen: 1x would be 480 of 768 rows, so the screen is filled.
press F11
wait_size 1366x768
expect_shown laptop-fullscreen-fill root 171 0 1024 768
press F10
expect_shown laptop-fullscreen-whole root 363 144 640 480
press F10
expect_shown laptop-fullscreen-fill-again root 171 0 1024 768
# Leaving fullscreen with filling chosen: the largest window, filled.
press F11
wait_size 1024x768
expect_shown laptop-window-fill window 0 0 1024 768
# F10 from the filled window: back to 1x.
press F10
wait_size 640x480
expect_shown laptop-window-1x window 0 0 640 480
stop_game
grep -qx 'scaling = whole' "$settings" || fail "settings hold: $(cat "$settings")"
# --scale fill for one run: the filled window, and nothing written.
start_game --scale fill
wait_size 1024x768
to_help
expect_shown laptop-option-fill window 0 0 1024 768
stop_game
grep -qx 'scaling = whole' "$settings" || fail "the option was saved: $(cat "$settings")"
kill "$xpid"
wait "$xpid" 2>/dev/null || true

# 1920x1080: 2x reaches 960 of 1080 rows, so fullscreen keeps the whole factor
# unless filling is chosen.
rm -f "$settings" "$work/display"
start_xvfb 1920x1080x24
start_game --fullscreen
wait_size 1920x1080
to_help
expect_shown desktop-fullscreen-2x root 320 60 1280 960
press F10
expect_shown desktop-fullscreen-fill root 240 0 1440 1080
press F10
expect_shown desktop-fullscreen-2x-again root 320 60 1280 960
press F11
wait_size 640x480
press F10
wait_size 1280x960
# Grown from where the small window stood, it reaches past the screen's
# bottom; a window manager would move it, as this does.
xdotool windowmove "$win" 0 0
expect_shown desktop-window-2x window 0 0 1280 960
press F10
wait_size 1440x1080
expect_shown desktop-window-fill window 0 0 1440 1080
stop_game
grep -qx 'scaling = fill' "$settings" || fail "settings hold: $(cat "$settings")"
# The filled window is remembered.
start_game
wait_size 1440x1080
to_help
expect_shown desktop-window-fill-remembered window 0 0 1440 1080
stop_game
echo "e2e fill: filled and whole in fullscreen at 1366x768 and 1920x1080, filled windows, remembered"
