#!/usr/bin/env bash
# Builds the browser version (./web.sh --build) and drives it in Debian's
# headless Chromium through puppeteer-core (tests/web/), beside the native
# game under Xvfb: the title's pixels, screenshots of the page at each size
# and after quick changes of size and density against the native title
# scaled (tests/web/screens.js), the keys, the sound starting on the
# first gesture, the end of a game, recordings, and the committed demo
# replayed headless in the page; the manifest, play with the network off
# after one visit, a new build replacing the old whole, and the loading
# overlay (tests/web/offline.js); Escape early in the fade into play, a
# replay far too large, damaged replays and packs, and a page hidden while
# keys are held or a replay plays (tests/web/mishaps.js); the page against a
# real score board started by ./board.sh, SQLite in a scratch folder
# (tests/web/board.js); Lighthouse's audits
# on its mobile and desktop profiles (tests/web/lighthouse.js). Prints the
# measured size, start-up, pace (also with the CPU throttled four times) and
# CPU beside the native game's, and a phone's start-up; those are reported,
# never asserted.
# Usage: scripts/test-web.sh
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${DW_WEB_BUILD_DIR:-$here/build-web}"
work="$(mktemp -d)"
cleanup() {
  [ -n "${gamepid:-}" ] && kill "$gamepid" 2>/dev/null || true
  [ -n "${boardpid:-}" ] && kill "$boardpid" 2>/dev/null || true
  [ -n "${xpid:-}" ] && kill "$xpid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=cross/common.sh
source "$here/scripts/cross/common.sh"
cross_apt_install chromium xvfb xauth xdotool x11-apps python3 curl
# Debian's Node and npm, unless a Node that brings its own npm is there.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  cross_apt_install nodejs npm
fi

t0=$SECONDS
"$here/web.sh" --build >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
echo "test-web: site built in $((SECONDS - t0)) s"
native_dir="${DW_NATIVE_BUILD:-$out/native}"
cross_nice cmake --build "$native_dir" --target dwgame -j "$cross_jobs" >/dev/null
native="$native_dir/dwgame"

# puppeteer-core as the lock file pins it, outside the source tree.
mkdir -p "$out/web-test"
cp "$here/tests/web/package.json" "$here/tests/web/package-lock.json" "$here/tests/web/.npmrc" "$out/web-test/"
if ! cmp -s "$here/tests/web/package-lock.json" "$out/web-test/node_modules/.package-lock.json.installed" 2>/dev/null; then
  (cd "$out/web-test" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  cp "$here/tests/web/package-lock.json" "$out/web-test/node_modules/.package-lock.json.installed"
fi

# --- the native game under Xvfb: its title, its start-up and its CPU
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
. "$here/tests/xvfb.sh"
start_xvfb
ms() { date +%s%3N; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# The pixel in the sky of the title once its fade-in is done.
title_shown() {
  xwd -silent -id "$win" >"$work/probe.xwd" 2>/dev/null &&
    [ "$(python3 "$here/tests/xwd_pixel.py" "$work/probe.xwd" 600 100)" = "123 138 176" ]
}
launched=$(ms)
(cd "$native_dir" && SDL_AUDIODRIVER=dummy exec ./dwgame) &
gamepid=$!
find_window || { echo "test-web: the native game showed no window"; exit 1; }
for _ in $(seq 600); do title_shown && break; sleep 0.02; done
title_shown || { echo "test-web: the native title did not show"; exit 1; }
native_title_ms=$(($(ms) - launched))
sleep 1
xwd -silent -id "$win" >"$work/native-title.xwd"
# CPU per wall second: five seconds on the title, five in play.
sample_cpu() {
  local c0 t0 c1 t1
  c0=$(cpu_ticks "$gamepid") t0=$(ms)
  sleep 5
  c1=$(cpu_ticks "$gamepid") t1=$(ms)
  awk -v c=$((c1 - c0)) -v t=$((t1 - t0)) -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.3f", c / hz / (t / 1000) }'
}
native_cpu_title=$(sample_cpu)
xdotool windowfocus --sync "$win"
xdotool key --window "$win" z
sleep 1.5
native_cpu_play=$(sample_cpu)
xdotool key --window "$win" Escape
wait "$gamepid" || { echo "test-web: the native game ended badly"; exit 1; }
gamepid=""
kill "$xpid" 2>/dev/null || true
xpid=""

printf '%s\n' "native start-up to the title fully shown: ${native_title_ms} ms (from launch, polled every 20 ms)" \
  "native CPU per wall second: title $native_cpu_title, play $native_cpu_play" >"$work/native.txt"

DW_CHROMIUM="${DW_CHROMIUM:-/usr/bin/chromium}" NODE_PATH="$out/web-test/node_modules" \
  node "$here/tests/web/drive.js" --site "$out/site" --data "$here/tests/data" --work "$work" \
  --native-game "$native" --native-title "$work/native-title.xwd" --shots "$out/web-shots"
DW_CHROMIUM="${DW_CHROMIUM:-/usr/bin/chromium}" NODE_PATH="$out/web-test/node_modules" \
  node "$here/tests/web/mishaps.js" --site "$out/site" --data "$here/tests/data" --work "$work" \
  --native-game "$native"
# The page with a score board: ./board.sh serves the site it built, and the
# board's own, on a free port.
board_port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
DW_BUILD_DIR="${DW_NATIVE_BUILD:-$here/build}" "$here/board.sh" --port "$board_port" --data "$work/board" \
  >"$work/board.log" 2>&1 &
boardpid=$!
for _ in $(seq 1200); do
  curl -sf "http://127.0.0.1:$board_port/healthz" >/dev/null && break
  kill -0 "$boardpid" 2>/dev/null || break
  sleep 0.5
done
curl -sf "http://127.0.0.1:$board_port/healthz" >/dev/null || { cat "$work/board.log"; echo "test-web: ./board.sh served no board"; exit 1; }
DW_CHROMIUM="${DW_CHROMIUM:-/usr/bin/chromium}" NODE_PATH="$out/web-test/node_modules" \
  node "$here/tests/web/board.js" --board "http://127.0.0.1:$board_port/" --work "$work" \
  --native-game "$native" --shots "$out/web-shots" || { cat "$work/board.log"; exit 1; }
kill "$boardpid" 2>/dev/null || true
wait "$boardpid" 2>/dev/null || true
boardpid=""
# The site installed and offline, its loading, then the measured pace and
# a phone's start-up.
DW_CHROMIUM="${DW_CHROMIUM:-/usr/bin/chromium}" NODE_PATH="$out/web-test/node_modules" \
  node "$here/tests/web/offline.js" --site "$out/site" --sources "$here/src/web" --work "$work"
DW_CHROMIUM="${DW_CHROMIUM:-/usr/bin/chromium}" NODE_PATH="$out/web-test/node_modules" \
  node "$here/tests/web/pace.js" --site "$out/site" --runs "${DW_PACE_RUNS:-3}"
# Lighthouse on both of its profiles; its reports go beside the screenshots.
DW_CHROMIUM="${DW_CHROMIUM:-/usr/bin/chromium}" NODE_PATH="$out/web-test/node_modules" \
  node "$here/tests/web/lighthouse.js" --site "$out/site" --reports "$out/lighthouse"
cat "$work/native.txt"
echo "test-web: passed"
