#!/usr/bin/env bash
# Builds the game's libraries for the browser with emscripten, statically, from
# Debian's source packages into the cross cache (scripts/cross/common.sh):
# zlib, SDL2, freetype, SDL2_image (stb), SDL2_mixer (WAV and stb_vorbis) and
# SDL2_ttf. A library is rebuilt only when its version, flags or recipe change.
# Prints the prefix on stdout, and nothing else there.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=common.sh
source "$here/common.sh"
cross_value_to_stdout

target=web
# Size matters more than speed in a download; the game's link optimises
# again, across the libraries too (4 KB less gzip-compressed than without).
web_cflags="-Oz -flto"

cross_enable_deb_src
cross_apt_install emscripten cmake make dpkg-dev
source "$here/emscripten-env.sh"

prefix="$(cross_prefix "$target")"

# Every CMake project gets the same toolchain, prefix and optimisation.
# web_cmake configures and builds; a recipe that changes what the configure
# wrote calls the two halves itself.
web_configure() {
  local src="$1" build="$2" pfx="$3"
  shift 3
  cross_nice emcmake cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="$web_cflags" -DCMAKE_CXX_FLAGS_RELEASE="$web_cflags" \
    -DCMAKE_INSTALL_PREFIX="$pfx" -DCMAKE_PREFIX_PATH="$pfx" -DCMAKE_FIND_ROOT_PATH="$pfx" \
    -DBUILD_SHARED_LIBS=OFF "$@" >"$build/configure.log" 2>&1 ||
    { tail -n 30 "$build/configure.log" >&2; return 1; }
}
web_build() {
  local build="$1"
  cross_nice cmake --build "$build" -j "$cross_jobs" >"$build/build.log" 2>&1 ||
    { tail -n 30 "$build/build.log" >&2; return 1; }
  cmake --install "$build" >"$build/install.log" 2>&1
}
web_cmake() {
  web_configure "$@" && web_build "$2"
}

# Its CMake build wants a Windows resource file the repack removed, and the
# library is just its C files. The CRC tables are made when first needed
# rather than carried: some 9 KB of numbers that hardly compress.
build_zlib() {
  local src="$1" build="$2" pfx="$3" f
  local files=(adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback
    inffast inflate inftrees trees uncompr zutil)
  for f in "${files[@]}"; do
    cross_nice emcc $web_cflags -DHAVE_UNISTD_H -DHAVE_STDARG_H -DDYNAMIC_CRC_TABLE \
      -c "$src/$f.c" -o "$build/$f.o" || return 1
  done
  rm -f "$pfx/lib/libz.a"
  mkdir -p "$pfx/lib" "$pfx/include"
  emar rcs "$pfx/lib/libz.a" "$build"/*.o
  cp "$src/zlib.h" "$src/zconf.h" "$pfx/include/"
}

# In a page the game draws on the window surface, which SDL puts on the
# canvas itself, and converts no text encodings: no renderer, no OpenGL, no
# iconv (whose tables alone would add a tenth to the download). Nor does it
# make or convert YUV pictures, or 16-bit ones, so SDL's code and tables for
# those stay out too; every other way of blitting stays as on the desktop,
# for the same pixels.
build_sdl2() {
  web_cmake "$@" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL_PTHREADS=OFF -DSDL_THREADS=OFF -DSDL_SYSTEM_ICONV=OFF -DSDL_RENDER=OFF \
    -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF -DSDL_OFFSCREEN=OFF -DSDL_DISKAUDIO=OFF -DSDL_HIDAPI=OFF \
    -DCMAKE_C_FLAGS="-DSDL_HAVE_YUV=0 -DSDL_HAVE_BLIT_N_RGB565=0"
}

# Only what a TrueType font needs: the other font formats' drivers stay out
# of the link. Both rasterisers stay, since status text drawn without
# smoothing goes through the monochrome one. FreeType reads its build
# folder's headers before its own. The built-in font has no variations,
# bitmaps, colour layers or compressed or Mac forms, and nobody asks for its
# glyphs' names, so the options for those are turned off in the options
# header its configure writes; hinting and rendering stay as they are.
build_freetype() {
  mkdir -p "$2/include/freetype/config"
  cat >"$2/include/freetype/config/ftmodule.h" <<'MODULES'
FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )
FT_USE_MODULE( FT_Renderer_Class, ft_raster1_renderer_class )
MODULES
  web_configure "$@" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON || return 1
  local options="$2/include/freetype/config/ftoption.h" option
  for option in FT_CONFIG_OPTION_USE_LZW FT_CONFIG_OPTION_USE_ZLIB FT_CONFIG_OPTION_POSTSCRIPT_NAMES \
    FT_CONFIG_OPTION_ADOBE_GLYPH_LIST FT_CONFIG_OPTION_MAC_FONTS FT_CONFIG_OPTION_INCREMENTAL \
    FT_CONFIG_OPTION_SVG TT_CONFIG_OPTION_EMBEDDED_BITMAPS TT_CONFIG_OPTION_COLOR_LAYERS \
    TT_CONFIG_OPTION_POSTSCRIPT_NAMES TT_CONFIG_OPTION_GX_VAR_SUPPORT TT_CONFIG_OPTION_BDF; do
    grep -q "^#define $option\$" "$options" || { echo "$options: no #define $option" >&2; return 1; }
    sed -i "s|^#define $option\$|/* #undef $option */|" "$options"
  done
  web_build "$2"
}

build_sdl2_image() {
  web_cmake "$@" -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_SAMPLES=OFF \
    -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_TESTS=OFF -DSDL2IMAGE_AVIF=OFF \
    -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_JXL=OFF \
    -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_PNM=OFF \
    -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_TIF=OFF \
    -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF
}

build_sdl2_mixer() {
  web_cmake "$@" -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_DEPS_SHARED=OFF \
    -DSDL2MIXER_WAVE=ON -DSDL2MIXER_VORBIS=STB -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF \
    -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_OPUS=OFF
}

build_sdl2_ttf() {
  web_cmake "$@" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF
}

# SDL2's configure is the slow part (minutes of feature checks); the others
# depend on it or on zlib, so they follow.
# The stamps also cover the compiler and the shared CMake recipe.
key=(--key "$(emcc --version | head -n 1)"
  --key "$(declare -f web_configure web_build web_cmake | sha256sum | cut -c1-16)"
  --key "$web_cflags")
cross_library "$target" zlib build_zlib "${key[@]}"
cross_library "$target" libsdl2 build_sdl2 "${key[@]}"
cross_library "$target" freetype build_freetype "${key[@]}" --after zlib
cross_library "$target" libsdl2-image build_sdl2_image "${key[@]}" --after libsdl2
cross_library "$target" libsdl2-mixer build_sdl2_mixer "${key[@]}" --after libsdl2
cross_library "$target" libsdl2-ttf build_sdl2_ttf "${key[@]}" --after libsdl2 --after freetype
cross_print "$prefix"
