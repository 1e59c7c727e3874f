#!/usr/bin/env bash
# Builds the game for 64-bit Windows on Debian and writes
# build-windows/drizzlewick-VERSION-win64.zip, the folder a player unzips:
# drizzlewick.exe, the SDL DLLs, res/, the licences and README.txt.
# The libraries are built once into the cross cache (scripts/cross/); the
# asset pack and the icon come from the generator built for this machine, so
# res/ holds the same bytes as the Linux build's.
# Usage: scripts/build-windows.sh [--tests]   (--tests also cross-builds dwtests.exe)
# Environment: DW_WINDOWS_DIR (default build-windows), DW_NATIVE_BUILD (a
# native build folder to take the generator from instead of building one).
# Prints the zip's path on stdout, and nothing else there.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=cross/common.sh
source "$here/scripts/cross/common.sh"
cross_value_to_stdout

tests=OFF
[ "${1:-}" = "--tests" ] && tests=ON
out="${DW_WINDOWS_DIR:-$here/build-windows}"

cross_apt_install mingw-w64 libz-mingw-w64-dev googletest cmake make python3 zip

mkdir -p "$out"
# The generator and the native game, for the pack and for comparing against.
# A native build that is already there (DW_NATIVE_BUILD, say build/) serves.
native="${DW_NATIVE_BUILD:-$out/native}"
if [ -z "${DW_NATIVE_BUILD:-}" ]; then
  DW_BUILD_DIR="$native" DW_CMAKE_ARGS="-DDW_BUILD_TESTS=OFF -DDW_BUILD_BENCH=OFF" \
    cross_nice "$here/scripts/setup.sh" >"$out/native.log" 2>&1 ||
    { tail -n 30 "$out/native.log" >&2; cross_die "the native build failed"; }
else
  cross_nice cmake --build "$native" --target dwassetgen dwgame -j "$cross_jobs" >"$out/native.log" 2>&1 ||
    { tail -n 30 "$out/native.log" >&2; cross_die "the native build in $native failed"; }
fi

prefix="$("$here/scripts/cross/deps-windows.sh")"
cross_expect_dir "scripts/cross/deps-windows.sh" "$prefix"

win="$out/win64"
# -O2 as the Linux build has it (GCC 12's -O3 also warns falsely inside the
# standard library).
cross_nice cmake -S "$here" -B "$win" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" \
  -DDW_CROSS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DDW_HOST_ASSETGEN="$native/dwassetgen" \
  -DDW_BUILD_TESTS="$tests" -DDW_BUILD_BENCH=OFF -DDW_WERROR=ON >"$out/win64-configure.log" 2>&1 ||
  { tail -n 30 "$out/win64-configure.log" >&2; cross_die "configuring the Windows build failed"; }
cross_nice cmake --build "$win" -j "$cross_jobs" >"$out/win64-build.log" 2>&1 ||
  { grep -m 20 -E 'error|Error' "$out/win64-build.log" >&2; cross_die "the Windows build failed"; }

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$win/CMakeCache.txt")"
name="drizzlewick-$version-win64"
stage="$out/stage"
rm -rf "$stage" "$out/$name.zip"
cmake --install "$win" --prefix "$stage" --strip >"$out/win64-install.log"
# The libraries' own licences, for the DLLs that carry them.
mkdir -p "$stage/licences"
for lib in SDL2 SDL2_image SDL2_mixer SDL2_ttf freetype; do
  for f in "$prefix/share/licenses/$lib"/*; do
    [ -f "$f" ] || continue
    cp "$f" "$stage/licences/$lib-$(basename "$f" | tr '[:upper:]' '[:lower:]' | sed 's/\.txt$//').txt"
  done
done
cp /usr/share/doc/libz-mingw-w64-dev/copyright "$stage/licences/zlib-copyright.txt"
# Files in a fixed order and no extra attributes, so the same tree zips the same.
(cd "$stage" && find . -type f | LC_ALL=C sort | sed 's|^\./||' | zip -q -X -9 "$out/$name.zip" -@)
cross_print "$out/$name.zip"
