#!/usr/bin/env bash
# Measures the two present paths under Xvfb, each at 1x, 2x and filled (the
# largest window the 1920x1080 screen takes, 1440x1080), for the game
# and for a bare program of the same path: CPU seconds per wall second of the
# program and of the display server, start-up to the first frame shown, and
# resident memory. Usage (from build/): ../bench/present_cost.sh [SECONDS]
set -euo pipefail
secs="${1:-10}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
cleanup() {
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true
  [ -n "${xpid:-}" ] && kill "$xpid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xpid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")" XDG_DATA_HOME="$work/data" SDL_AUDIODRIVER=dummy
hz="$(getconf CLK_TCK)"
cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
now_ms() { date +%s%3N; }

measure() {
  local label="$1" name="$2" scale="$3" zoom
  shift 3
  # Four times the enlargement: filled, 1080 rows show 480.
  zoom=$([ "$scale" = fill ] && echo 9 || echo $((4 * scale)))
  local t0 win="" first="" c0 x0 c1 x1 rss
  t0="$(now_ms)"
  "$@" >/dev/null 2>&1 &
  pid=$!
  # The first frame: the sky colour of the title (or the bare picture) shown.
  for _ in $(seq 400); do
    win="$(xdotool search --name "^$name\$" 2>/dev/null | head -n1 || true)"
    if [ -n "$win" ] && xwd -silent -id "$win" >"$work/s.xwd" 2>/dev/null &&
       python3 "$here/../tests/xwd_pixel.py" "$work/s.xwd" $((600 * zoom / 4)) $((100 * zoom / 4)) 2>/dev/null |
       grep -qx '123 138 176'; then
      first="$(( $(now_ms) - t0 ))"
      break
    fi
    sleep 0.02
  done
  sleep 2
  c0="$(cpu "$pid")"; x0="$(cpu "$xpid")"
  sleep "$secs"
  c1="$(cpu "$pid")"; x1="$(cpu "$xpid")"
  rss="$(awk '/VmRSS/ { print int($2 / 1024) }' "/proc/$pid/status")"
  kill "$pid"; wait "$pid" 2>/dev/null || true; pid=""
  awk -v l="$label" -v a="$c0" -v b="$c1" -v xa="$x0" -v xb="$x1" -v hz="$hz" -v s="$secs" -v f="${first:-?}" -v r="$rss" \
    'BEGIN { printf "%-34s %7.3f %7.3f %8s %6s\n", l, (b - a) / hz / s, (xb - xa) / hz / s, f, r }'
}

printf "%-34s %7s %7s %8s %6s\n" "path" "cpu/s" "Xvfb/s" "first ms" "RSS MB"
for scale in 1 2 fill; do
  t="$([ "$scale" = fill ] && echo filled || echo "${scale}x")"
  measure "game texture $t" Drizzlewick "$scale" env DW_PRESENT=texture ./dwgame --scale "$scale"
  measure "bare texture $t" bare "$scale" env ./bench/dwbarepresent texture "$scale"
  measure "game surface $t" Drizzlewick "$scale" env DW_PRESENT=surface ./dwgame --scale "$scale"
  measure "bare surface $t" bare "$scale" env ./bench/dwbarepresent surface "$scale"
  measure "game surface $t, no GL" Drizzlewick "$scale" env DW_PRESENT=surface SDL_FRAMEBUFFER_ACCELERATION=0 ./dwgame --scale "$scale"
  measure "bare surface $t, no GL" bare "$scale" env SDL_FRAMEBUFFER_ACCELERATION=0 ./bench/dwbarepresent surface "$scale"
done
