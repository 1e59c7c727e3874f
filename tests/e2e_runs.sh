#!/usr/bin/env bash
# Drives the best-runs screen in a real Xvfb window: B on the title opens it
# over a list of kept runs, Down moves the chosen row, Escape and X go back to
# the title, B on the help screen does nothing, and the line that starts
# today's rain opens the game again on the rain. Each screen is recognised
# by a few of its pixels in a screenshot, as in e2e.sh.
# With --shot FILE it also saves the screen, as shown, to FILE (a PNG).
# Usage: e2e_runs.sh PATH_TO_DWGAME [--shot FILE] (run from the directory holding res/)
set -euo pipefail
game="$1"
shot="${3:-}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
cleanup() {
  [ -n "${gamepid:-}" ] && kill "$gamepid" 2>/dev/null || true
  [ -n "${xpid:-}" ] && kill "$xpid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_DATA_HOME="$work/data"

# Kept runs of free play and of today's rain; their recordings are not needed
# to list them.
runs="$XDG_DATA_HOME/drizzlewick"
mkdir -p "$runs"
today="$(date -u +%F)"
{
  printf 'drizzlewick runs 1\n'
  printf 'free\t412\t251\t30\t14\t2026-12-02T18:02:00Z\t0.1.0\trun-20261202T180200Z-101.dwr\n'
  printf 'free\t377\t230\t25\t11\t2026-12-05T18:05:00Z\t0.1.0\trun-20261205T180500Z-102.dwr\n'
  printf 'free\t298\t181\t10\t9\t2026-12-09T18:09:00Z\t0.1.0\trun-20261209T180900Z-103.dwr\n'
  printf 'free\t145\t89\t5\t4\t2026-12-12T18:12:00Z\t0.1.0\trun-20261212T181200Z-104.dwr\n'
  printf '%s\t233\t142\t20\t5\t%sT07:10:00Z\t0.1.0\trun-%sT071000Z-201.dwr\n' "$today" "$today" "${today//-/}"
  printf '%s\t196\t119\t15\t3\t%sT07:20:00Z\t0.1.0\trun-%sT072000Z-202.dwr\n' "$today" "$today" "${today//-/}"
} >"$runs/runs.tsv"

. "$here/xvfb.sh"
start_xvfb

SDL_AUDIODRIVER=dummy "$game" >"$work/out" 2>"$work/err" &
gamepid=$!
find_window || { echo "no window"; cat "$work/err"; exit 1; }
xdotool windowfocus --sync "$win"

press() { xdotool key --window "$win" "$@"; }

expect() {
  local what="$1" need="$2"
  shift 2
  local got=0
  for _ in $(seq 100); do
    got="$(matches "$@")"
    if [ "$got" -ge "$need" ]; then
      echo "saw $what"
      return 0
    fi
    sleep 0.2
  done
  echo "expected $what: $got of the points matched"
  cat "$work/err"
  exit 1
}

# The title's sky; the help panel; the best-runs sign's inside, whose colour
# the title never shows there; the bar on the chosen row, on the first row of
# free play and then on the second.
title=(123 138 176 600 100)
help=(34 40 72 600 100)
sign=(34 40 72 200 420 440 420)
first=(62 74 120 20 120 300 138)
second=(62 74 120 20 146 300 164)

expect "the title" 1 "${title[@]}"
press b
expect "the best runs" 2 "${sign[@]}"
expect "the first row chosen" 2 "${first[@]}"
if [ -n "$shot" ]; then
  xwd -silent -id "$win" >"$work/runs.xwd"
  python3 "$here/../scripts/xwd2png.py" "$work/runs.xwd" "$shot"
  echo "wrote $shot"
fi
press Down
expect "the second row chosen" 2 "${second[@]}"
press Escape
expect "the title again (Escape)" 1 "${title[@]}"
press b
expect "the best runs again" 2 "${sign[@]}"
press x
expect "the title again (X)" 1 "${title[@]}"
# On the help screen B is nobody's key.
press Down; press z
expect "help" 1 "${help[@]}"
press b
sleep 1
if [ "$(matches "${first[@]}")" -ge 1 ]; then echo "B opened the best runs from help"; exit 1; fi
press x
expect "the title from help" 1 "${title[@]}"
# The last line starts today's rain: the window opens again, named for the rain.
press b
expect "the best runs once more" 2 "${sign[@]}"
press Up
# Z closes the window: its key-up may find the window gone already.
press z 2>/dev/null || true
find_window "^Drizzlewick.*today's rain, $today\$" || { echo "no window of today's rain"; cat "$work/err"; exit 1; }
echo "saw the window of today's rain"
xdotool windowfocus --sync "$win"
expect "the title of today's rain" 1 "${title[@]}"
press Escape
status=0
wait "$gamepid" || status=$?
gamepid=""
if [ "$status" -ne 0 ]; then echo "exit status $status"; cat "$work/err"; exit 1; fi
if [ -s "$work/out" ] || [ -s "$work/err" ]; then echo "unexpected output:"; cat "$work/out" "$work/err"; exit 1; fi
echo "the best-runs screen opened, chose and went back"
