#!/usr/bin/env bash
# Drives the real game in an Xvfb screen of 1920x1080: the display server
# resizes its window to 800x600 and then to 1280x960, F11 makes it fullscreen
# and back, and a second start opens at the remembered scale. Screens are
# recognised by the colour of a few pixels, the title cursor by the pixels
# of the two menu lines.
# Usage: e2e_scaling.sh PATH_TO_DWGAME (run from the directory holding res/)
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
start_xvfb 1920x1080x24
# The settings live here, never in the real home.
export XDG_DATA_HOME="$work/data"
mkdir -p "$XDG_DATA_HOME"
settings="$XDG_DATA_HOME/drizzlewick/settings.ini"

fail() { echo "$*"; [ -f "$work/err" ] && cat "$work/err"; exit 1; }

# On a loaded CI machine a start has twice shown no window within 30 s while
# every other run shows it in about a second: say what was seen, and try a
# second start before failing.
start_game() {
  local attempt
  for attempt in 1 2; do
    SDL_AUDIODRIVER=dummy "$game" >"$work/out" 2>"$work/err" &
    gamepid=$!
    if find_window; then
      xdotool windowfocus --sync "$win"
      return 0
    fi
    echo "no window after 30 s (start $attempt): the game is $(kill -0 "$gamepid" 2>/dev/null && echo running || echo gone);" \
      "windows on the display: $(xdotool search --name . 2>/dev/null | wc -l); stderr: $(cat "$work/err")"
    kill "$gamepid" 2>/dev/null || true
    wait "$gamepid" 2>/dev/null || true
    gamepid=""
  done
  fail "no window"
}
stop_game() {
  xdotool key --window "$win" Escape
  local status=0
  wait "$gamepid" || status=$?
  gamepid=""
  [ "$status" -eq 0 ] || fail "exit status $status"
  if [ -s "$work/out" ]; then fail "unexpected output: $(cat "$work/out")"; fi
}

press() { xdotool key --window "$win" "$@"; }
size() { xdotool getwindowgeometry "$win" | awk '/Geometry/ { print $2 }'; }
shot() { xwd -silent -id "$win" >"$work/shot.xwd"; }
# Colours of window pixels in the last shot, one "r g b" line each.
pixels() { python3 "$here/xwd_pixel.py" "$work/shot.xwd" "$@"; }
# The window point of picture point (x, y) at offset (ox, oy) and factor f.
at() { echo $(($3 + $1 * $5)) $(($4 + $2 * $5)); }

# Wants every listed window point to show (r g b), within 4 a channel.
expect_colour() {
  local what="$1" r="$2" g="$3" b="$4"
  shift 4
  local bad
  bad="$(pixels "$@" | awk -v r="$r" -v g="$g" -v b="$b" '
      function d(a, c) { return a > c ? a - c : c - a }
      !(d($1, r) <= 4 && d($2, g) <= 4 && d($3, b) <= 4) { n++ } END { print n + 0 }')"
  [ "$bad" -eq 0 ] || fail "$what: $bad of the points differ: $(pixels "$@" | tr '\n' ',')"
}
# The title cursor sits on line 0 or 1: the other line shows still pixels,
# while the cursor's line changes as it animates.
cursor_line() {
  local ox="$1" oy="$2" f="$3" n0 n1 line=""
  for _ in 1 2 3 4 5; do
    : >"$work/blocks"
    for _ in 1 2 3 4 5 6; do
      shot
      python3 "$here/xwd_blocks.py" "$work/shot.xwd" "$ox" "$oy" "$f" 269 274 269 311 | paste -sd' ' >>"$work/blocks"
      sleep 0.05
    done
    n0="$(cut -d' ' -f1 "$work/blocks" | sort -u | wc -l)"
    n1="$(cut -d' ' -f2 "$work/blocks" | sort -u | wc -l)"
    if [ "$n0" -gt 1 ] && [ "$n1" -eq 1 ]; then line=0; break; fi
    if [ "$n1" -gt 1 ] && [ "$n0" -eq 1 ]; then line=1; break; fi
    # A fade still running, or shots that all caught the same cursor frame.
    line="? ($n0 $n1)"
    sleep 0.3
  done
  echo "$line"
}
wait_size() {
  for _ in $(seq 50); do [ "$(size)" = "$1" ] && return 0; sleep 0.1; done
  fail "window is $(size), not $1"
}
# The title's sky pixel (600, 100) at offset and factor.
# Waits up to 10 s for it (start-up on a busy machine can be slow).
title_at() {
  local x=$(($2 + 600 * $4)) y=$(($3 + 100 * $4)) e=$(($4 - 1))
  for _ in $(seq 50); do
    shot
    # Both corners of the one enlarged picture pixel.
    if (expect_colour "$1" 123 138 176 "$x" "$y" "$((x + e))" "$((y + e))") >/dev/null 2>&1; then
      return 0
    fi
    sleep 0.2
  done
  expect_colour "$1" 123 138 176 "$x" "$y" "$((x + e))" "$((y + e))"
}

start_game
wait_size 640x480
sleep 1.2
title_at "title at 1x" 0 0 1
line="$(cursor_line 0 0 1)"
[ "$line" = 0 ] || fail "cursor not on the first line at start: $line"

# The display server resizes the window: 1x, centred on black.
xdotool windowsize "$win" 800 600
wait_size 800x600
sleep 0.3
title_at "title at 1x in 800x600" 80 60 1
expect_colour "black borders in 800x600" 0 0 0 5 5 79 300 720 300 400 59 400 540 795 595
press Down
sleep 0.3
line="$(cursor_line 80 60 1)"
[ "$line" = 1 ] || fail "cursor did not move down in 800x600: $line"
echo "800x600: the title at 1x centred on black, the cursor moved"

# 1280x960: 2x, filling the window.
xdotool windowsize "$win" 1280 960
wait_size 1280x960
sleep 0.3
title_at "title at 2x in 1280x960" 0 0 2
press Up
sleep 0.3
line="$(cursor_line 0 0 2)"
[ "$line" = 0 ] || fail "cursor did not move up in 1280x960: $line"
echo "1280x960: the title at 2x fills the window, the cursor moved"

# F11: desktop fullscreen, the largest whole factor (2 on 1920x1080), black borders.
press F11
wait_size 1920x1080
sleep 0.3
title_at "title at 2x in fullscreen" 320 60 2
expect_colour "black borders in fullscreen" 0 0 0 100 500 319 500 1600 500 1900 1000 960 30 960 1050
echo "F11: fullscreen at 2x with black borders"
press F11
wait_size 1280x960
sleep 0.3
title_at "title at 2x after fullscreen" 0 0 2
echo "F11 again: back to the 1280x960 window"
stop_game
[ -f "$settings" ] || fail "no settings written"
grep -qx 'scale = 2' "$settings" || fail "settings hold: $(cat "$settings")"
grep -qx 'fullscreen = 0' "$settings" || fail "settings hold: $(cat "$settings")"

# A second start opens at the remembered scale.
start_game
wait_size 1280x960
sleep 1.2
title_at "title at the remembered 2x" 0 0 2
stop_game
[ ! -s "$work/err" ] || fail "unexpected warnings: $(cat "$work/err")"
echo "e2e scaling: resized live at 1x and 2x, fullscreen and back, the scale remembered"
