#!/usr/bin/env bash
# Sets up, builds, and runs the whole test suite; non-zero on any failure.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
DW_CMAKE_ARGS="${DW_CMAKE_ARGS:--DDW_WERROR=ON}" "$here/scripts/setup.sh"
cd "${DW_BUILD_DIR:-$here/build}"
# The ten-hour test (label long) runs in CI, in scripts/ci_robust.sh.
ctest --output-on-failure -j 2 -LE long
