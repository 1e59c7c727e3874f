#!/usr/bin/env bash
# A game that fails in play (its play track, replaced by a FIFO once the
# title shows, cannot be opened) still ends its recording with the end marker,
# and the recording takes its name; replayed headless with the track put
# back, it runs up to the same failure line and status.
# Usage: e2e_record_failure.sh PATH_TO_DWGAME (run from the directory holding res/)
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
fail() { echo "$1"; cat "$work/err" 2>/dev/null || true; exit 1; }

. "$here/xvfb.sh"
start_xvfb
export XDG_DATA_HOME="$work/data"

mkdir "$work/res"
cp -L res/* "$work/res/"

SDL_AUDIODRIVER=dummy "$game" --data "$work/res" --record "$work/r.dwr" >"$work/out" 2>"$work/err" &
gamepid=$!
find_window || fail "no window"
# The play track is read only when play begins.
mv "$work/res/gametheme1.ogg" "$work/track.ogg"
mkfifo "$work/res/gametheme1.ogg"
xdotool windowfocus --sync "$win" || true
# Z on the title starts play; a press lost to timing is sent again.
for _ in $(seq 40); do
  kill -0 "$gamepid" 2>/dev/null || break
  xdotool key --window "$win" z 2>/dev/null || true
  sleep 0.5
done
status=0
wait "$gamepid" || status=$?
gamepid=""
[ "$status" -eq 2 ] || fail "exit status $status, not 2"
[ "$(wc -l <"$work/err")" -eq 1 ] && grep -q "gametheme1.ogg: " "$work/err" || fail "not one line about the track"
[ -f "$work/r.dwr" ] || fail "the recording did not take its name"
[ ! -e "$work/r.dwr.part" ] || fail "the part file is left"

# The last reading of the last chunk is the end marker (tag 9).
python3 - "$work/r.dwr" <<'PY' || fail "no end marker"
import sys, zlib
b = open(sys.argv[1], "rb").read()
at, unpack, last = 22, zlib.decompressobj(-15), None
while at < len(b):
    n = int.from_bytes(b[at:at + 4], "little")
    p = unpack.decompress(b[at + 8:at + 8 + n])
    count, shift, i = 0, 0, 0
    while True:
        count |= (p[i] & 0x7f) << shift
        shift += 7
        i += 1
        if p[i - 1] < 0x80:
            break
    if count:
        last = p[i + count - 1]
    at += 8 + n
sys.exit(0 if last == 9 else 1)
PY

rm "$work/res/gametheme1.ogg"
mv "$work/track.ogg" "$work/res/gametheme1.ogg"
replayed=0
"$game" --data "$work/res" --replay "$work/r.dwr" --headless >"$work/rout" 2>"$work/rerr" || replayed=$?
[ "$replayed" -eq 2 ] || fail "the replay's status is $replayed, not 2: $(cat "$work/rerr")"
cmp -s "$work/err" "$work/rerr" || fail "the replay stopped otherwise: $(cat "$work/rerr")"
[ ! -s "$work/rout" ] || fail "the replay printed a summary"
echo "e2e record failure: the recording ends with its marker and replays to the same failure"
