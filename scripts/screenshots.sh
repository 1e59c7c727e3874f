#!/usr/bin/env bash
# Takes the README's and the metadata's pictures from the real game under Xvfb:
# docs/title.png, docs/play.png (heavy rain), docs/pause.png, docs/gameover.png,
# and docs/runs.png: the best runs, over a few kept ones, with the game just
# played marked new.
# Usage: scripts/screenshots.sh   (after the game is built; takes a minute or two)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${DW_BUILD_DIR:-$here/build}"
docs="$here/docs"
mkdir -p "$docs"
work="$(mktemp -d)"
cleanup() {
  [ -n "${gamepid:-}" ] && kill "$gamepid" 2>/dev/null || true
  [ -n "${xpid:-}" ] && kill "$xpid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# Remembered window settings stay in the scratch folder, never in the real home.
export XDG_DATA_HOME="$work/data"
# A few runs kept before, so the best runs have something to show.
mkdir -p "$XDG_DATA_HOME/drizzlewick"
today="$(date -u +%F)"
{
  printf 'drizzlewick runs 1\n'
  printf 'free\t412\t251\t30\t14\t2026-12-02T18:02:00Z\t0.1.0\trun-20261202T180200Z-101.dwr\n'
  printf 'free\t377\t230\t25\t11\t2026-12-05T18:05:00Z\t0.1.0\trun-20261205T180500Z-102.dwr\n'
  printf 'free\t298\t181\t10\t9\t2026-12-09T18:09:00Z\t0.1.0\trun-20261209T180900Z-103.dwr\n'
  printf '%s\t233\t142\t20\t5\t%sT07:10:00Z\t0.1.0\trun-%sT071000Z-201.dwr\n' "$today" "$today" "${today//-/}"
  printf '%s\t196\t119\t15\t3\t%sT07:20:00Z\t0.1.0\trun-%sT072000Z-202.dwr\n' "$today" "$today" "${today//-/}"
} >"$XDG_DATA_HOME/drizzlewick/runs.tsv"

. "$here/tests/xvfb.sh"
start_xvfb

(cd "$build" && SDL_AUDIODRIVER=dummy exec ./dwgame) &
gamepid=$!
find_window || { echo "no window"; exit 1; }
xdotool windowfocus --sync "$win"

press() { xdotool key --window "$win" "$@"; }
hold() { xdotool keydown "$1"; sleep "$2"; xdotool keyup "$1"; }
shoot() {
  xwd -silent -id "$win" >"$work/shot.xwd"
  python3 "$here/scripts/xwd2png.py" "$work/shot.xwd" "$docs/$1.png"
  echo "wrote docs/$1.png"
}
# How many of a few sky points show the sky of the play screen.
sky_seen() {
  xwd -silent -id "$win" >"$work/probe.xwd"
  python3 "$here/tests/xwd_pixel.py" "$work/probe.xwd" 600 100 420 120 200 150 40 60 |
    awk '{ d = ($1 - 133) ^ 2 + ($2 - 159) ^ 2 + ($3 - 192) ^ 2; if (d < 48) n++ } END { print n + 0 }'
}

# Each shot waits out the 17-frame cross-fade first.
sleep 1.5
shoot title
press z
# The rain is heaviest about 40 seconds in. Walking under xdotool drifts with
# the machine's load and can leave the character at the wrapping edge, so it
# takes a few steps each way and stands where it started.
for _ in $(seq 6); do
  hold Left 0.5
  hold Right 0.5
  sleep 5
done
sleep 2
press z
sleep 0.6
# A stunned character blinks: of a few shots, keep the one showing the most of
# its yellow raincoat.
best=-1
for i in 1 2 3 4 5 6; do
  xwd -silent -id "$win" >"$work/play$i.xwd"
  n="$(python3 "$here/scripts/xwd2png.py" --count-coat "$work/play$i.xwd")"
  if [ "$n" -gt "$best" ]; then best="$n"; cp "$work/play$i.xwd" "$work/shot.xwd"; fi
  sleep 0.07
done
python3 "$here/scripts/xwd2png.py" "$work/shot.xwd" "$docs/play.png"
echo "wrote docs/play.png"
hold x 0.2
sleep 1.5
shoot pause
press c
# Standing in the rain until it is over; a drop can hide one sky point, never all.
for _ in $(seq 300); do
  sleep 1
  if [ "$(sky_seen)" -eq 0 ]; then
    sleep 0.5
    [ "$(sky_seen)" -eq 0 ] && break
  fi
done
sleep 1.5
shoot gameover
# Again, pause, back to the title, and the best runs with that game on them.
press z
sleep 1
hold x 0.2
sleep 1.5
press r
sleep 1.5
press b
sleep 0.5
shoot runs
press x
sleep 0.3
press Escape
wait "$gamepid" || true
gamepid=""
