# Sourced by the scripts that drive the real game under Xvfb.

# Starts a private X server of the given screen (default 800x600x24) on a
# display it picks itself; sets xpid and exports DISPLAY. Needs $work.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 "${1:-800x600x24}" -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xpid=$!
  for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "Xvfb did not start"; exit 1; }
  export DISPLAY=":$(head -n1 "$work/display")"
}

# Waits up to 30 s for the game's window (or the one named by the pattern
# given) and sets win; false when none showed.
find_window() {
  win=""
  for _ in $(seq 300); do
    win="$(xdotool search --name "${1:-^Drizzlewick$}" 2>/dev/null | head -n1 || true)"
    [ -n "$win" ] && return 0
    sleep 0.1
  done
  return 1
}

# Counts how many of the points (x y ...) of the window $win show the colour
# (r g b), within 4 per channel. Needs $work.
matches() {
  local r="$1" g="$2" b="$3"
  shift 3
  xwd -silent -id "$win" >"$work/shot.xwd"
  python3 "$(dirname "${BASH_SOURCE[0]}")/xwd_pixel.py" "$work/shot.xwd" "$@" |
    awk -v r="$r" -v g="$g" -v b="$b" '
      function d(a, c) { return a > c ? a - c : c - a }
      d($1, r) <= 4 && d($2, g) <= 4 && d($3, b) <= 4 { n++ }
      END { print n + 0 }'
}
