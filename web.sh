#!/usr/bin/env bash
# Builds the game for the browser into build-web/site/ and serves it at
# http://127.0.0.1:8000/ until Ctrl+C. The site is plain static files: copied
# to any static host, it is the game.
# Usage: ./web.sh [--build]   (--build: build only, serve nothing)
# Environment: DW_WEB_BUILD_DIR (default build-web), DW_WEB_PORT (default
# 8000), DW_CROSS_CACHE (where the libraries are built and kept),
# DW_NATIVE_BUILD (a native build folder to take the asset pack from instead
# of building one in the build folder's native/).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
serve=1
case "${1:-}" in
  "") ;;
  --build) serve=0 ;;
  *)
    echo "usage: $0 [--build]" >&2
    exit 2
    ;;
esac
out="${DW_WEB_BUILD_DIR:-$here/build-web}"
port="${DW_WEB_PORT:-8000}"
# shellcheck source=scripts/cross/common.sh
source "$here/scripts/cross/common.sh"

# The native side makes the asset pack, byte for byte the desktop's.
cross_apt_install build-essential cmake pkg-config python3 \
  libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libsdl2-ttf-dev \
  libfontconfig-dev libx11-dev libvorbis-dev libogg-dev zlib1g-dev fonts-dejavu-core
# The page's status font is a subset of the built-in one.
cross_apt_install fonttools

prefix="$("$here/scripts/cross/deps-web.sh")"
cross_expect_dir "scripts/cross/deps-web.sh" "$prefix"
# shellcheck source=scripts/cross/emscripten-env.sh
source "$here/scripts/cross/emscripten-env.sh"

cross_log "the asset pack and the icons, by the native generator"
mkdir -p "$out"
# A native build that is already there (DW_NATIVE_BUILD, say build/) serves.
native="${DW_NATIVE_BUILD:-$out/native}"
if [ -z "${DW_NATIVE_BUILD:-}" ]; then
  cmake -S "$here" -B "$native" -DCMAKE_BUILD_TYPE=Release -DDW_BUILD_TESTS=OFF \
    -DDW_BUILD_BENCH=OFF >"$out/native-configure.log" 2>&1 ||
    { cat "$out/native-configure.log" >&2; exit 1; }
fi
cross_nice cmake --build "$native" --target dwassets dwicons -j "$cross_jobs" >/dev/null

cross_log "the game, with emscripten"
cross_nice emcmake cmake -S "$here" -B "$out/wasm" -DCMAKE_BUILD_TYPE=Release \
  -DDW_WEB_PREFIX="$prefix" -DDW_WEB_RES="$native/res" -DDW_WEB_ICONS="$native/icons/web" \
  -DDW_SITE_DIR="$out/site" >/dev/null
cross_nice cmake --build "$out/wasm" -j "$cross_jobs"
ls -l "$out/site"
gz=0
for f in "$out/site"/*; do gz=$((gz + $(gzip -9c "$f" | wc -c))); done
cross_log "the site: $(du -cb "$out/site"/* | tail -n 1 | cut -f1) bytes, $gz gzip-compressed"

if ((serve)); then
  cross_log "serving $out/site at http://127.0.0.1:$port/ (Ctrl+C stops)"
  exec python3 -m http.server --bind 127.0.0.1 --directory "$out/site" "$port"
fi
