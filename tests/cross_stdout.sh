#!/usr/bin/env bash
# The cross scripts whose standard output is read as a value must print that
# value and nothing else, even on a fresh machine where apt, the downloads and
# the build tools all chatter on standard output. Runs each one against
# stand-ins for apt and the tools (no network, nothing installed or built) and
# checks that what it printed is one existing folder.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
bin="$work/bin"
mkdir -p "$bin"

stub() {
  printf '#!/usr/bin/env bash\n%s\n' "$2" >"$bin/$1"
  chmod +x "$bin/$1"
}
freetype_options="$(grep -o '[FT]T_CONFIG_OPTION_[A-Z_]*' "$here/scripts/cross/deps-web.sh" | sort -u | tr '\n' ' ')"
# What a first install prints, on standard output as apt does.
stub apt-get '
if [ "${1:-}" = source ]; then
  for a in "$@"; do case "$a" in *=*) pkg="${a%%=*}" ver="${a#*=}" ;; esac; done
  mkdir -p "$pkg-$ver/docs"
  touch "$pkg-$ver/LICENSE.TXT" "$pkg-$ver/docs/FTL.TXT" "$pkg-$ver/zlib.h" "$pkg-$ver/zconf.h"
  # The options header a FreeType configure copies into its build folder,
  # holding the options the web recipe turns off.
  if [ "$pkg" = freetype ]; then
    mkdir -p "$pkg-$ver/include/freetype/config"
    for o in '"$freetype_options"'; do
      echo "#define $o"
    done >"$pkg-$ver/include/freetype/config/ftoption.h"
  fi
  echo "dpkg-source: info: extracting $pkg in $pkg-$ver"
  exit 0
fi
echo "Selecting previously unselected package binaryen."
echo "Preparing to unpack .../binaryen_108-1_amd64.deb ..."
echo "Setting up binaryen (108-1) ..."'
stub apt-cache 'echo "Package: ${*: -1}"; echo "Version: 1.0-1"'
# Nothing is installed yet, so every install is tried.
stub dpkg-query 'case "$*" in *Status*) echo "unknown ok not-installed" ;; *) echo "1.0-1" ;; esac'
stub sudo 'exec "$@"'
# The deb-src entry would go to the machine's apt sources.
stub tee 'cat >/dev/null'
compiler='
out=""
while (($#)); do [ "$1" = -o ] && out="$2"; shift; done
[ -n "$out" ] && touch "$out"
echo "compiler: (stand-in) 1.0"'
stub emcc "$compiler"
stub x86_64-w64-mingw32-gcc-posix "$compiler"
stub emar 'touch "$2"; echo "emar: done"'
stub emcmake 'echo "configure: cmake $*"; exec "$@"'
stub cmake '
case "$1" in
  --build) echo "[100%] Built target everything" ;;
  --install)
    pfx="$(cat "$2/.prefix")"
    mkdir -p "$pfx/lib/cmake/SDL2_image"
    echo "  if(SDL2IMAGE_PNG AND NOT SDL2IMAGE_VENDORED)" >"$pfx/lib/cmake/SDL2_image/SDL2_imageConfig.cmake"
    echo "-- Installing: $pfx/lib/libstandin.a" ;;
  *)
    while (($#)); do
      case "$1" in
        -S) src="$2" ;;
        -B) build="$2" ;;
        -DCMAKE_INSTALL_PREFIX=*) pfx="${1#*=}" ;;
      esac
      shift
    done
    mkdir -p "$build" && echo "$pfx" >"$build/.prefix"
    options=include/freetype/config/ftoption.h
    if [ -f "$src/$options" ]; then
      mkdir -p "$build/${options%/*}" && cp "$src/$options" "$build/$options"
    fi
    echo "-- Configuring done" ;;
esac'

status=0
for script in deps-web.sh deps-windows.sh; do
  cache="$work/cache-$script"
  value="$(PATH="$bin:$PATH" DW_CROSS_CACHE="$cache" "$here/scripts/cross/$script" 2>"$work/$script.err")" || {
    echo "$script failed: $(tail -n 5 "$work/$script.err")"
    status=1
    continue
  }
  if [ "$(printf '%s\n' "$value" | wc -l)" -ne 1 ] || [ ! -d "$value" ] || [[ "$value" != "$cache"/* ]]; then
    echo "$script printed more than its prefix on stdout:"
    printf '%s\n' "$value" | head -n 10 | sed 's/^/  | /'
    status=1
    continue
  fi
  # The chatter is not lost: it went to stderr.
  grep -q "Selecting previously unselected package" "$work/$script.err" || {
    echo "$script: apt's output reached neither stdout nor stderr"
    status=1
  }
  echo "$script printed one existing folder: $value"
done
exit "$status"
