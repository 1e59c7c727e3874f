#!/usr/bin/env bash
# Plays one short game in the real binary under Xvfb, driven by xdotool, with
# --record: the title, help and back, a start (whose Z also opens an
# umbrella), walking with umbrellas, a pause, standing in the rain until the
# game is over, a retry and Escape. Then replays it headless and keeps both
# as tests/data/demo.dwr and tests/data/demo.summary. Run it again whenever
# the asset pack changes, since a recording only replays on the pack it was
# made with.
# With --daily DATE it plays that day's rain instead and keeps
# tests/data/daily-demo.dwr and tests/data/daily-demo.summary.
# Usage: scripts/record-demo.sh [BUILD_DIR] [--daily DATE]   (default: build/, already built)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
builddir="" daily=()
while [ $# -gt 0 ]; do
  case "$1" in
    --daily) daily=(--daily "$2"); shift 2 ;;
    *) builddir="$1"; shift ;;
  esac
done
build="$(cd "${builddir:-$here/build}" && pwd)"
game="$build/dwgame"
data="$here/tests/data"
name=demo
[ ${#daily[@]} -eq 0 ] || name=daily-demo
work="$(mktemp -d)"
cleanup() {
  [ -n "${gamepid:-}" ] && kill "$gamepid" 2>/dev/null || true
  [ -n "${xpid:-}" ] && kill "$xpid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# Remembered window settings stay in the scratch folder, never in the real home.
export XDG_DATA_HOME="$work/data"

. "$here/tests/xvfb.sh"
start_xvfb

cd "$build"
SDL_AUDIODRIVER=dummy "$game" ${daily[@]+"${daily[@]}"} --record "$work/demo.dwr" >"$work/out" 2>"$work/err" &
gamepid=$!
# The caption of a daily game names its rain.
find_window "^Drizzlewick( |$)" || { echo "no window"; cat "$work/err"; exit 1; }
xdotool windowfocus --sync "$win"

press() { xdotool key --window "$win" "$1"; sleep "${2:-0.4}"; }
hold() { xdotool keydown "$1"; sleep "$2"; xdotool keyup "$1"; }
# True when none of three sky points shows the sky: the game-over picture
# covers them, while play shows the sky there but for a passing drop.
covered() {
  xwd -silent -id "$win" >"$work/shot.xwd"
  python3 "$here/tests/xwd_pixel.py" "$work/shot.xwd" 600 100 420 120 200 150 |
    awk 'function d(a, c) { return a > c ? a - c : c - a }
         d($1, 133) <= 4 && d($2, 159) <= 4 && d($3, 192) <= 4 { n++ }
         END { exit n > 0 }'
}

sleep 1.5
press Down; press z 2.0          # help
press x 1.2; press Up             # back to the title
press z 1.5                       # start; the same Z opens an umbrella
hold Right 1.2; hold Up 0.5; hold Left 2.0
press z 0.5                       # another umbrella
hold Down 0.7; hold Right 2.5; hold Up 0.4
press z 0.3; hold Left 1.5; hold Right 1.5
hold x 0.2; sleep 1.5             # pause
press c 1.0                       # and on
hold Right 0.8
# Stand in the rain until the game is over.
over=""
for _ in $(seq 400); do
  sleep 0.5
  if covered && { sleep 0.3; covered; }; then over=1; break; fi
done
[ -n "$over" ] || { echo "the game never ended"; exit 1; }
sleep 2.0
press z 1.5                       # retry
hold Left 1.0; hold Up 0.6
press Escape 0.2
status=0
wait "$gamepid" || status=$?
gamepid=""
[ "$status" -eq 0 ] || { echo "the game ended with status $status"; cat "$work/err"; exit 1; }

"$game" --replay "$work/demo.dwr" --headless >"$work/demo.summary"
mkdir -p "$data"
cp "$work/demo.dwr" "$data/$name.dwr"
cp "$work/demo.summary" "$data/$name.summary"
echo "wrote $data/$name.dwr ($(stat -c %s "$data/$name.dwr") bytes)"
cat "$data/$name.summary"
