#!/usr/bin/env bash
# The robustness half of CI, after ./test.sh: the whole suite again built
# with ASan, UBSan and float-cast-overflow (in build-san/), the ten-hour
# test (label long) in that build, where it also checks every access, then
# every fuzz target for a bounded time (in build-fuzz/).
# Usage: scripts/ci_robust.sh [FUZZ_SECONDS]   (default 60)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

DW_BUILD_DIR="$here/build-san" \
  DW_CMAKE_ARGS="-DDW_SANITIZE=ON -DDW_WERROR=ON -DDW_BUILD_BENCH=OFF ${DW_SAN_CMAKE_ARGS:-}" \
  ./test.sh
(cd "$here/build-san" && ctest --output-on-failure -L long)

scripts/fuzz.sh "${1:-60}"
