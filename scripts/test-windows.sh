#!/usr/bin/env bash
# Builds the Windows zip (scripts/build-windows.sh), unzips it into a fresh
# folder and checks it under wine on Xvfb beside the native build: the zip's
# files, the title's pixels, a game driven by the keys, remembered settings,
# the committed demo replayed headless, a missing file, and the portable part
# of the GoogleTest suite. Every wine run has a time limit, and reaching it is
# a failure. Non-zero on any failure.
set -euo pipefail
# Wine names the files it makes in the locale's encoding: UTF-8, for the
# folders named beyond ASCII below.
export LC_ALL=C.UTF-8
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=cross/common.sh
source "$here/scripts/cross/common.sh"
cross_apt_install wine wine64 xvfb xauth xdotool x11-utils x11-apps unzip python3 binutils-mingw-w64-x86-64

zip="$("$here/scripts/build-windows.sh" --tests)"
cross_expect_file "scripts/build-windows.sh" "$zip"
native="${DW_NATIVE_BUILD:-${DW_WINDOWS_DIR:-$here/build-windows}/native}"
winbuild="${DW_WINDOWS_DIR:-$here/build-windows}/win64"
objdump=x86_64-w64-mingw32-objdump

work="$(mktemp -d)"
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -d "$work/wine" ] && WINEPREFIX="$work/wine" timeout 20 wineserver -k 2>/dev/null || true
  [ -n "${xpid:-}" ] && kill "$xpid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "test-windows: FAILED: $*" >&2
  exit 1
}
ok() { echo "test-windows: $*"; }
# A time limit reached gives 124 (or 137 once killed): never a pass.
limit() { timeout -k 10 "$@"; }
crlf() { tr -d '\r' <"$1"; }

# --- the zip ---------------------------------------------------------------
# Unzipped into a folder named beyond ASCII, as a player's may be.
game="$work/Spiele Zoë 日本"
mkdir "$game"
unzip -q "$zip" -d "$game"
(cd "$game" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$work/files"
{
  printf '%s\n' drizzlewick.exe SDL2.dll SDL2_image.dll SDL2_mixer.dll SDL2_ttf.dll \
    LICENSE.txt README.txt default-font-copyright.txt
  printf 'licences/%s\n' SDL2-license.txt SDL2_image-license.txt SDL2_mixer-license.txt \
    SDL2_ttf-license.txt freetype-ftl.txt freetype-license.txt zlib-copyright.txt
  (cd "$native/res" && printf 'res/%s\n' *)
} | LC_ALL=C sort >"$work/expected"
diff -u "$work/expected" "$work/files" || fail "the zip holds other files than expected"
for f in "$native"/res/*; do
  cmp -s "$f" "$game/res/$(basename "$f")" || fail "res/$(basename "$f") differs from the native pack"
done
ok "zip: $(wc -l <"$work/files") files, $(stat -c %s "$zip") bytes; res/ byte for byte the native pack"

exe="$game/drizzlewick.exe"
"$objdump" -p "$exe" >"$work/exe.p"
"$objdump" -h -t "$exe" >"$work/exe.ht"
grep -q 'Subsystem.*(Windows GUI)' "$work/exe.p" || fail "drizzlewick.exe is not a GUI program"
grep -q '\.debug' "$work/exe.ht" && fail "drizzlewick.exe carries debug sections"
grep -q '^\[' "$work/exe.ht" && fail "drizzlewick.exe is not stripped"
# Every DLL the exe and its libraries load is in the zip or part of Windows.
system_dlls=" ADVAPI32.dll GDI32.dll IMM32.dll KERNEL32.dll msvcrt.dll ole32.dll OLEAUT32.dll SETUPAPI.dll SHELL32.dll USER32.dll VERSION.dll WINMM.dll "
for f in "$game"/*.exe "$game"/*.dll; do
  for dll in $("$objdump" -p "$f" | awk '/DLL Name:/ { print $3 }'); do
    [ -f "$game/$dll" ] || [[ "$system_dlls" == *" $dll "* ]] ||
      fail "$(basename "$f") needs $dll, which is neither in the zip nor part of Windows"
  done
done
# The icon's pictures and the version strings are resources of the exe.
python3 - "$exe" "$winbuild/icons/hicolor" "$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$winbuild/CMakeCache.txt")" <<'EOF' ||
import glob, sys
exe = open(sys.argv[1], "rb").read()
for png in glob.glob(sys.argv[2] + "/*/apps/drizzlewick.png"):
    if open(png, "rb").read() not in exe:
        raise SystemExit(png + " is not in the exe")
for text in ("ProductName", "Drizzlewick", "FileVersion", sys.argv[3], "the Drizzlewick developers"):
    if text.encode("utf-16-le") not in exe:
        raise SystemExit(text + " is not in the version information")
for text in (">UTF-8</activeCodePage>", ">PerMonitorV2, PerMonitor</dpiAwareness>"):
    if text.encode() not in exe:
        raise SystemExit(text + " is not in the manifest")
EOF
  fail "the exe lacks its icon, version or manifest resources"
grep -q $'\r$' "$game/README.txt" || fail "README.txt does not have Windows line ends"
ok "drizzlewick.exe: GUI subsystem, stripped, icon, version and manifest resources; DLLs: $(cd "$game" && echo *.dll)"

# --- wine --------------------------------------------------------------------
. "$here/tests/xvfb.sh"
# Before wine starts: the desktop process it keeps for the session takes the
# display it started with, and without one no window of the session opens.
# Room for scale 2, so the scale key has somewhere to go.
start_xvfb 1600x1200x24
export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
limit 300 wineboot -i >/dev/null 2>&1 || fail "wineboot could not prepare a prefix"
# A crash ends the program instead of opening the debugger's dialog.
limit 60 wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 ||
  fail "wine reg add"
# A user name beyond ASCII too, for the settings' folder.
appdata="$WINEPREFIX/drive_c/users/Zoë 日本/AppData/Roaming"
mkdir -p "$appdata"
limit 60 wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders' /v AppData \
  /t REG_EXPAND_SZ /d 'C:\users\Zoë 日本\AppData\Roaming' /f >/dev/null 2>&1 || fail "wine reg add AppData"
wpath() { winepath -w "$1" 2>/dev/null; }

# --- the committed demo, headless --------------------------------------------
# From another folder: the exe finds res\ beside itself; the recording's
# name and folder are beyond ASCII too.
demo="$work/Aufnahmen Zoë 日本/démo.dwr"
mkdir "$(dirname "$demo")" "$work/elsewhere"
cp "$here/tests/data/demo.dwr" "$demo"
status=0
(cd "$work/elsewhere" && limit 300 wine "$(wpath "$exe")" --replay "$(wpath "$demo")" --headless \
  >"$work/demo.out" 2>"$work/demo.err") || status=$?
[ "$status" -eq 0 ] || fail "the demo replay ended with status $status: $(cat "$work/demo.err")"
[ -s "$work/demo.err" ] && fail "the demo replay wrote to stderr: $(cat "$work/demo.err")"
[ -z "$(ls -A "$work/elsewhere")" ] || fail "the game wrote into its working directory"
crlf "$work/demo.out" >"$work/demo.summary"
# A headless replay draws its status lines in the built-in font on every
# machine, so the window hash is the committed one too.
diff -u "$here/tests/data/demo.summary" "$work/demo.summary" ||
  fail "the demo's summary differs from the committed one"
ok "demo: the committed summary, line for line (window hash $(sed -n 's/^window hash: //p' "$work/demo.summary"))"

# --- the committed daily demo: the same rain and summary on Windows -----------
status=0
(cd "$work/elsewhere" && limit 300 wine "$(wpath "$exe")" --replay "$(wpath "$here/tests/data/daily-demo.dwr")" \
  --headless >"$work/daily.out" 2>"$work/daily.err") || status=$?
[ "$status" -eq 0 ] || fail "the daily demo replay ended with status $status: $(cat "$work/daily.err")"
crlf "$work/daily.out" >"$work/daily.summary"
diff -u "$here/tests/data/daily-demo.summary" "$work/daily.summary" ||
  fail "the daily demo's summary differs from the committed one"
ok "daily demo: the committed summary, line for line"

# --- a missing picture ---------------------------------------------------------
broken="$work/broken"
cp -r "$game" "$broken"
rm "$broken/res/splash.png"
mkdir "$work/broken-native"
cp -r "$native/res" "$work/broken-native/res"
rm "$work/broken-native/res/splash.png"
status=0
(cd "$broken" && SDL_AUDIODRIVER=dummy limit 120 wine drizzlewick.exe >"$work/b.out" 2>"$work/b.err") || status=$?
nstatus=0
(cd "$work/broken-native" && XDG_DATA_HOME="$work/xdg" SDL_AUDIODRIVER=dummy limit 60 "$native/dwgame" \
  >"$work/bn.out" 2>"$work/bn.err") || nstatus=$?
[ "$status" -eq "$nstatus" ] || fail "without res/splash.png: status $status, $nstatus on Linux"
[ "$status" -ne 0 ] && [ "$status" -ne 124 ] && [ "$status" -ne 137 ] || fail "without res/splash.png: status $status"
# Linux reads res/ where it stands; the unzipped exe, res\ beside itself,
# named in full with Windows' own separators.
said="$(python3 -c 'import sys; print(open(sys.argv[1]).read().replace("res/", sys.argv[2] + "\\"), end="")' \
  "$work/bn.err" "$(wpath "$broken/res")")"
[ "$(crlf "$work/b.err")" = "$said" ] ||
  fail "without res/splash.png it said '$(crlf "$work/b.err")', on Linux '$(cat "$work/bn.err")'"
grep -qF 'res\splash.png' "$work/b.err" || fail "the failure does not name res\\splash.png"
grep -q / "$work/b.err" && fail "the failure names a path with a forward slash: $(cat "$work/b.err")"
[ "$(crlf "$work/b.out")" = "$(cat "$work/bn.out")" ] || fail "without res/splash.png, stdout differs from Linux"
ok "missing res/splash.png: status $status and '$(crlf "$work/b.err")', as on Linux but for the folder named in full"

# Started with no console, as by a double-click, the failure also shows in a
# message box, which holds the program until it is closed.
(cd "$broken" && SDL_AUDIODRIVER=dummy exec timeout -k 10 120 wine "$(wpath "$winbuild/tests/start_detached.exe")" \
  drizzlewick.exe >"$work/d.out" 2>"$work/d.err") &
gamepid=$!
pids+=("$gamepid")
box=""
for _ in $(seq 300); do
  for w in $(xdotool search --name '^Drizzlewick$' 2>/dev/null); do
    [ "$(xwininfo -id "$w" | awk '/Width:/ { print $NF }')" -lt 640 ] && box="$w"
  done
  [ -n "$box" ] && break
  sleep 0.1
done
[ -n "$box" ] || fail "started with no console, the failure showed no message box"
sleep 1
kill -0 "$gamepid" 2>/dev/null || fail "the message box did not wait for the player"
xdotool mousemove --window "$box" 10 10 click 1
xdotool key --window "$box" Return
status=0
wait "$gamepid" || status=$?
[ "$status" -eq "$nstatus" ] || fail "closing the message box ended it with status $status, not $nstatus"
ok "started with no console: a message box, then status $status once closed"

# --- the window: title pixels, keys, settings ------------------------------------
# Starts the game (native or wine) in the background from its folder.
start() {
  local kind="$1" log="$2"
  if [ "$kind" = native ]; then
    (cd "$native" && XDG_DATA_HOME="$work/xdg" SDL_AUDIODRIVER=dummy exec timeout -k 10 120 ./dwgame \
      >"$log.out" 2>"$log.err") &
  else
    (cd "$game" && SDL_AUDIODRIVER=dummy exec timeout -k 10 120 wine drizzlewick.exe \
      >"$log.out" 2>"$log.err") &
  fi
  gamepid=$!
  pids+=("$gamepid")
  find_window || fail "$kind: no window"
  # Without a window manager, wine takes the keys once the window is clicked.
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool mousemove --window "$win" 620 20 click 1
}
# The window's place on the screen.
place() { xwininfo -id "$win" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } END { print x, y }'; }
width() { xwininfo -id "$win" | awk '/Width:/ { print $NF }'; }
shot() { xwd -silent -root >"$1"; }
pixel() { # the colour at picture point X Y
  local p
  p="$(place)"
  shot "$work/p.xwd"
  python3 "$here/tests/xwd_pixel.py" "$work/p.xwd" $((${p% *} + $1)) $((${p#* } + $2))
}
# Waits up to 20 s for an exact colour at a point of the picture: a scene
# whose fade has ended.
await() {
  local want="$1" x="$2" y="$3" what="$4"
  for _ in $(seq 100); do
    [ "$(pixel "$x" "$y")" = "$want" ] && return 0
    sleep 0.2
  done
  fail "$kind: never saw the $what screen (at $x,$y: $(pixel "$x" "$y"), wanted $want)"
}
coat_x() {
  shot "$work/c.xwd"
  python3 "$here/tests/xwd_window.py" coat "$work/c.xwd" $(place)
}
tap() { xdotool keydown "$1"; sleep 0.2; xdotool keyup "$1"; }
finish() { # waits for the game (at most its time limit) and sets status
  status=0
  wait "$gamepid" || status=$?
}

title="123 138 176"
sky="133 159 192"
veil="92 109 139"
for kind in native wine; do
  start "$kind" "$work/$kind"
  await "$title" 600 100 title
  sleep 0.3
  shot "$work/$kind-title.xwd"
  place >"$work/$kind-title.place"

  # Scale 2 and back: saves, each replacing the one before.
  xdotool key --window "$win" F10
  for _ in $(seq 50); do [ "$(width)" -eq 1280 ] && break; sleep 0.2; done
  [ "$(width)" -eq 1280 ] || fail "$kind: F10 left the window $(width) wide"
  # Past the largest whole factor comes the largest window that fits,
  # filled, and then 1x again.
  filled=0
  for press in 1 2; do
    was="$(width)"
    xdotool key --window "$win" F10
    for _ in $(seq 50); do [ "$(width)" -ne "$was" ] && break; sleep 0.2; done
    [ "$(width)" -eq 640 ] && break
    [ "$press" -eq 1 ] && [ "$(width)" -gt 1280 ] ||
      fail "$kind: F10 after 2x left the window $(width) wide"
    filled=1
  done
  [ "$(width)" -eq 640 ] || fail "$kind: F10 did not come back to 1x: $(width) wide"

  xdotool key --window "$win" z
  await "$sky" 600 100 play
  before="$(coat_x)"
  xdotool keydown Right
  sleep 0.5
  xdotool keyup Right
  after="$(coat_x)"
  [ "$before" -ge 0 ] && [ "$after" -gt $((before + 30)) ] ||
    fail "$kind: holding Right moved the raincoat from x $before to $after"
  tap x
  await "$veil" 600 100 pause
  xdotool key --window "$win" c
  await "$sky" 600 100 play
  xdotool key --window "$win" Escape
  finish
  [ "$status" -eq 0 ] || fail "$kind: Escape ended it with status $status: $(cat "$work/$kind.err")"
  [ -s "$work/$kind.out" ] && fail "$kind: wrote to stdout: $(cat "$work/$kind.out")"
  [ -s "$work/$kind.err" ] && fail "$kind: wrote to stderr: $(cat "$work/$kind.err")"
  ok "$kind: title, F10 twice, Z played, holding Right walked (x $before to $after), X paused, C went on, Escape gave 0"
done

# The title is the same picture; the cursor blinks on its own clock.
differing="$(python3 "$here/tests/xwd_window.py" diff "$work/native-title.xwd" $(cat "$work/native-title.place") \
  "$work/wine-title.xwd" $(cat "$work/wine-title.place") --skip 269 274 16 16)"
[ "$differing" -eq 0 ] || fail "the title differs from the native one in $differing pixels"
ok "the title's pixels equal the native title's (the cursor aside)"

settings="$appdata/drizzlewick/settings.ini"
# Only what the player changed, F10's scale, and over the first save the
# second: no temporary file left beside it.
# Through the filled window, the choice of whole factors again is kept too.
want="scale = 1"
[ "$filled" -eq 1 ] && want="$(printf 'scale = 1\nscaling = whole')"
[ "$(grep -v '^#' "$settings" 2>/dev/null)" = "$want" ] ||
  fail "settings.ini in AppData holds: $(cat "$settings" 2>/dev/null || echo nothing)"
[ "$(ls "$(dirname "$settings")")" = settings.ini ] ||
  fail "beside settings.ini in AppData: $(ls "$(dirname "$settings")")"
# Scale 2, remembered by the next start.
kind=wine
start wine "$work/again"
await "$title" 600 100 title
xdotool key --window "$win" F10
for _ in $(seq 50); do [ "$(width)" -eq 1280 ] && break; sleep 0.2; done
xdotool key --window "$win" Escape
finish
[ "$status" -eq 0 ] || fail "status $status after F10"
start wine "$work/third"
for _ in $(seq 50); do [ "$(width)" -eq 1280 ] && break; sleep 0.2; done
[ "$(width)" -eq 1280 ] || fail "the next start did not remember scale 2: $(width) wide"
xdotool key --window "$win" Escape
finish
[ "$status" -eq 0 ] && [ ! -s "$work/third.err" ] && [ ! -s "$work/again.err" ] ||
  fail "the scale runs: status $status, $(cat "$work/again.err" "$work/third.err")"
ok "settings: saved over the old file in AppData and remembered by the next start"

# --- GoogleTest --------------------------------------------------------------
# From the build folder, whose res/ the tests read, with the zip's DLLs.
status=0
(cd "$winbuild" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy WINEPATH="$(wpath "$game")" limit 900 \
  wine tests/dwtests.exe >"$work/gtest.txt" 2>&1) || status=$?
crlf "$work/gtest.txt" | grep -E '^\[  (PASSED|FAILED) |^\[==========\]|: Failure$' | tail -n 20
[ "$status" -eq 0 ] || fail "dwtests.exe under wine: status $status"
# Wine ends a program that crashed with status 0: only GoogleTest's own last
# lines, every test that ran passing, say the run came through.
ran="$(crlf "$work/gtest.txt" | sed -n 's/^\[==========\] \([0-9]*\) tests\? from .* ran\..*/\1/p')"
passed="$(crlf "$work/gtest.txt" | sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\./\1/p')"
[ -n "$ran" ] && [ "$ran" -gt 0 ] && [ "$passed" = "$ran" ] ||
  fail "dwtests.exe under wine did not come through: ${ran:-no} tests ran, ${passed:-none} passed"
ok "GoogleTest under wine: $passed tests passed"
ok "all Windows checks passed"
