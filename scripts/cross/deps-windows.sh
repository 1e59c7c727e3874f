#!/usr/bin/env bash
# Builds the game's libraries for 64-bit Windows with Debian's mingw-w64, from
# Debian's source packages into the cross cache (scripts/cross/common.sh):
# SDL2, SDL2_image (stb), SDL2_mixer (WAV and stb_vorbis) and SDL2_ttf as
# DLLs, with freetype static inside SDL2_ttf; zlib is Debian's mingw build.
# A library is rebuilt only when its version, flags or recipe change.
# Prints the prefix on stdout, and nothing else there.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=common.sh
source "$here/common.sh"
cross_value_to_stdout

target=win64
toolchain="$(cd "$here/../.." && pwd)/cmake/mingw-w64.cmake"
sysroot=/usr/x86_64-w64-mingw32
zlib_a="$sysroot/lib/libz.a"

cross_enable_deb_src
cross_apt_install mingw-w64 libz-mingw-w64-dev cmake make dpkg-dev

prefix="$(cross_prefix "$target")"

# Every CMake project gets the same toolchain and prefix, and builds DLLs
# unless told otherwise.
win_cmake() {
  local src="$1" build="$2" pfx="$3"
  shift 3
  cross_nice cmake -S "$src" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DDW_CROSS_PREFIX="$pfx" -DCMAKE_INSTALL_PREFIX="$pfx" -DCMAKE_PREFIX_PATH="$pfx" \
    -DBUILD_SHARED_LIBS=ON "$@" >"$build/configure.log" 2>&1 ||
    { tail -n 30 "$build/configure.log" >&2; return 1; }
  cross_nice cmake --build "$build" -j "$cross_jobs" >"$build/build.log" 2>&1 ||
    { tail -n 30 "$build/build.log" >&2; return 1; }
  cmake --install "$build" --strip >"$build/install.log" 2>&1
}

build_sdl2() {
  win_cmake "$@" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF
}

# Static, so SDL2_ttf.dll carries it; its compressed fonts read through zlib.
build_freetype() {
  win_cmake "$@" -DBUILD_SHARED_LIBS=OFF -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON \
    -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON \
    -DZLIB_LIBRARY="$zlib_a" -DZLIB_INCLUDE_DIR="$sysroot/include"
  mkdir -p "$3/share/licenses/freetype"
  cp "$1/LICENSE.TXT" "$1/docs/FTL.TXT" "$3/share/licenses/freetype/"
}

build_sdl2_image() {
  win_cmake "$@" -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_SAMPLES=OFF \
    -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_TESTS=OFF -DSDL2IMAGE_AVIF=OFF \
    -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_JXL=OFF \
    -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_PNM=OFF \
    -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_TIF=OFF \
    -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF || return 1
  # The installed config asks for libpng and libjpeg whatever the backend;
  # with stb they are not wanted.
  local config
  config="$(find "$3" -name SDL2_imageConfig.cmake | head -n 1)"
  [ -n "$config" ] || return 1
  sed -i -E 's/^( *if *\()(SDL2IMAGE_(JPG|PNG) AND NOT SDL2IMAGE_VENDORED)/\1\2 AND NOT SDL2IMAGE_BACKEND_STB/' \
    "$config"
  grep -q 'SDL2IMAGE_PNG AND NOT SDL2IMAGE_VENDORED AND NOT SDL2IMAGE_BACKEND_STB' "$config"
}

build_sdl2_mixer() {
  win_cmake "$@" -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_DEPS_SHARED=OFF \
    -DSDL2MIXER_WAVE=ON -DSDL2MIXER_VORBIS=STB -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF \
    -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_OPUS=OFF
}

# The static freetype needs zlib at the DLL's link, which its CMake files
# do not say: it goes with the system libraries at the end of the line.
build_sdl2_ttf() {
  win_cmake "$@" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF \
    -DCMAKE_C_STANDARD_LIBRARIES="$zlib_a -lkernel32 -luser32 -lgdi32 -lwinspool -lshell32 -lole32 -loleaut32 -luuid -lcomdlg32 -ladvapi32"
}

# The stamps also cover the compiler, the toolchain file and the shared recipe.
key=(--key "$(x86_64-w64-mingw32-gcc-posix --version | head -n 1)"
  --key "$(cat "$toolchain" <(declare -f win_cmake) | sha256sum | cut -c1-16)"
  --key "zlib $(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)")
cross_library "$target" libsdl2 build_sdl2 "${key[@]}"
cross_library "$target" freetype build_freetype "${key[@]}"
cross_library "$target" libsdl2-image build_sdl2_image "${key[@]}" --after libsdl2
cross_library "$target" libsdl2-mixer build_sdl2_mixer "${key[@]}" --after libsdl2
cross_library "$target" libsdl2-ttf build_sdl2_ttf "${key[@]}" --after libsdl2 --after freetype
cross_print "$prefix"
