#!/usr/bin/env bash
# Fails on formatting drift (clang-format 14 over src, tools, tests, bench)
# and on clang-tidy 14 findings in the game's and the generator's sources.
# Needs a configured build for compile_commands.json: ./test.sh or scripts/setup.sh.
# Usage: scripts/check-style.sh [--format-only | --tidy-only]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${DW_BUILD_DIR:-$here/build}"
cd "$here"
status=0

if [ "${1:-}" != "--tidy-only" ]; then
  mapfile -t sources < <(git ls-files 'src/*.cpp' 'src/*.h' 'tools/*.cpp' 'tools/*.h' \
    'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp')
  if ! clang-format-14 --dry-run --Werror "${sources[@]}"; then
    echo "check-style: formatting drift; clang-format-14 -i on the files above fixes it" >&2
    status=1
  fi
fi

if [ "${1:-}" != "--format-only" ]; then
  [ -f "$build/compile_commands.json" ] || { echo "check-style: no $build/compile_commands.json" >&2; exit 2; }
  # The browser's sources build only with emscripten; they get their own pass below.
  mapfile -t units < <(git ls-files 'src/*.cpp' 'tools/*.cpp' ':!src/web/*')
  log="$(mktemp)"
  trap 'rm -rf "$log"' EXIT
  # Two at a time: the machine is shared.
  if ! printf '%s\n' "${units[@]}" |
    xargs -P 2 -n 4 clang-tidy-14 --quiet -p "$build" >"$log" 2>/dev/null; then
    status=1
  fi
  # The browser's sources, when the browser build (./web.sh) left its
  # compilation database: clang parses them as emscripten's compiler does.
  web="${DW_WEB_BUILD_DIR:-$here/build-web}/wasm"
  sysroot=/usr/share/emscripten/cache/sysroot
  if [ -f "$web/compile_commands.json" ] && [ -d "$sysroot" ]; then
    mapfile -t webunits < <(git ls-files 'src/web/*.cpp')
    if ! clang-tidy-14 --quiet -p "$web" --extra-arg=--target=wasm32-unknown-emscripten \
      --extra-arg=--sysroot="$sysroot" --extra-arg=-D__EMSCRIPTEN__ \
      --extra-arg=-isystem"$sysroot/include/compat" --extra-arg=-isystem"$sysroot/include/c++/v1" \
      "${webunits[@]}" >>"$log" 2>/dev/null; then
      status=1
    fi
  fi
  if grep -q 'error: .*\[[a-z-]*\(,-warnings-as-errors\)\?\]$' "$log"; then
    cat "$log"
    echo "check-style: clang-tidy findings, per check:" >&2
    grep -o '\[[a-z.-]*\(,-warnings-as-errors\)\?\]$' "$log" | sed 's/,-warnings-as-errors//' | sort | uniq -c | sort -rn >&2
    status=1
  fi
fi
exit "$status"
