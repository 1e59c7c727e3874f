#!/usr/bin/env bash
# Checks the game as it is installed and packaged, after ./test.sh has built it:
# installs into a temporary prefix, moves that prefix, plays the installed game
# under Xvfb from an unrelated folder, then builds the .deb and checks its
# fields, its contents, the desktop entry, the metadata and lintian.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${DW_BUILD_DIR:-$here/build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "ci-install: $*" >&2; exit 1; }

# The pack's files, as cmake/pack_files.cmake lists them.
[ -s "$build/pack_files.txt" ] || fail "no $build/pack_files.txt"
mapfile -t res_files <"$build/pack_files.txt"
app_id="$(sed -n 's/^DW_APP_ID:[A-Z]*=//p' "$build/CMakeCache.txt")"
[ -n "$app_id" ] || fail "no DW_APP_ID in $build/CMakeCache.txt"

# Every file a desktop game needs, under the prefix or the package root.
expected_files() {
  local bin="$1"
  echo "$bin/drizzlewick"
  for f in "${res_files[@]}"; do echo "share/drizzlewick/res/$f"; done
  for s in 16 32 48 64 128 256; do echo "share/icons/hicolor/${s}x${s}/apps/drizzlewick.png"; done
  echo "share/applications/$app_id.desktop"
  echo "share/metainfo/$app_id.metainfo.xml"
  echo "share/man/man6/drizzlewick.6.gz"
  echo "share/doc/drizzlewick/copyright"
  echo "share/doc/drizzlewick/changelog.gz"
  echo "share/doc/drizzlewick/default-font-copyright"
}

# --- install, then move the prefix: the game finds its data from its own place
cmake --install "$build" --prefix "$work/prefix" >/dev/null
mv "$work/prefix" "$work/moved"
(cd "$work/moved" && find . -type f | sed 's|^\./||' | sort) >"$work/installed"
expected_files bin | sort >"$work/expected"
diff -u "$work/expected" "$work/installed" || fail "cmake --install wrote other files than expected"
echo "installed: $(wc -l <"$work/installed") files, as expected"

mkdir "$work/elsewhere"
(cd "$work/elsewhere" && "$here/tests/e2e.sh" "$work/moved/bin/drizzlewick") ||
  fail "the installed game did not play from an unrelated folder"
[ -z "$(ls -A "$work/elsewhere")" ] || fail "the game wrote into its working directory"

# --- the package
(cd "$build" && rm -f drizzlewick_*.deb && cpack -G DEB >/dev/null)
deb="$(ls "$build"/drizzlewick_*.deb)"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = drizzlewick ] || fail "Package: $(field Package)"
[ "$(field Section)" = games ] || fail "Section: $(field Section)"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
[ "$(field Description | wc -l)" -ge 3 ] || fail "Description has no long text"
depends="$(field Depends)"
for lib in libsdl2-2.0-0 libsdl2-image-2.0-0 libsdl2-mixer-2.0-0 libsdl2-ttf-2.0-0 libfontconfig1 fontconfig; do
  [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
# The game runs on its built-in font: fonts are recommended, never required.
[[ "$depends" != *fonts-* ]] || fail "Depends names a font: $depends"
[[ "$(field Recommends)" == *fonts-* ]] || fail "Recommends names no font: $(field Recommends)"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\/usr\//, "", $6); print $6 }' | sort >"$work/packaged"
expected_files games | sort >"$work/expected-deb"
diff -u "$work/expected-deb" "$work/packaged" || fail "the package holds other files than expected"
echo "package: $(basename "$deb"), section games, $(wc -l <"$work/packaged") files"
echo "depends: $depends"
echo "recommends: $(field Recommends)"

# --- the validators, on the files as packaged
dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/$app_id.desktop"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/$app_id.metainfo.xml"
# MIT for the game and all it generates; the embedded font under its own licence.
copyright="$work/root/usr/share/doc/drizzlewick/copyright"
grep -qx 'License: MIT' "$copyright" || fail "the copyright file names no MIT licence"
grep -qx 'Files: generated/default_font.cpp' "$copyright" && grep -qx 'License: bitstream-vera' "$copyright" ||
  fail "the copyright file has no stanza for the embedded font"
grep -q '<project_license>MIT</project_license>' "$work/root/usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "the metadata names no MIT project licence"
# The screenshots the metadata names are the ones the README shows.
grep -o '<image>[^<]*</image>' "$work/root/usr/share/metainfo/$app_id.metainfo.xml" |
  sed 's|.*/\([^/<]*\)</image>|\1|' | while read -r shot; do
    [ -f "$here/docs/$shot" ] || fail "metadata names docs/$shot, which does not exist"
  done
# The packaged binary, from /usr/games, finds the packaged data: it replays
# the committed demo to its end and gives exactly the committed summary. A
# game that hangs is stopped by the time limit and fails.
status=0
(cd "$work/elsewhere" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -k 5 300 \
  "$work/root/usr/games/drizzlewick" --replay "$here/tests/data/demo.dwr" --headless \
  >"$work/deb-out" 2>"$work/deb-err") || status=$?
[ "$status" -eq 0 ] && [ ! -s "$work/deb-err" ] ||
  fail "the packaged game did not replay the demo (status $status): $(cat "$work/deb-err")"
diff -u --label demo.summary --label "packaged game" "$here/tests/data/demo.summary" "$work/deb-out" ||
  fail "the packaged game replayed the demo to another summary"
[ -z "$(ls -A "$work/elsewhere")" ] || fail "the packaged game wrote into its working directory"
lintian --fail-on error,warning "$deb"
echo "ci-install: install, relocated start, package, validators and lintian all passed"
