#!/usr/bin/env bash
# Builds every fuzz target (fuzz/fuzz_<name>.cpp) with clang and libFuzzer
# into build-fuzz/ and runs each for SECONDS (default 60) from its corpus
# fuzz/corpus/<name>/. New inputs go to a scratch folder; an input that
# crashes is kept as build-fuzz/<target>-crash-* and fails the run.
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
build="${DW_FUZZ_BUILD_DIR:-$here/build-fuzz}"
CC=clang-14 CXX=clang++-14 cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDW_FUZZ=ON -DDW_BUILD_TESTS=OFF -DDW_BUILD_BENCH=OFF ${DW_FUZZ_CMAKE_ARGS:-}
cmake --build "$build" -j 2 --target dwfuzz
for source in "$here"/fuzz/fuzz_*.cpp; do
  target="$(basename "$source" .cpp)"
  corpus="$here/fuzz/corpus/${target#fuzz_}"
  mkdir -p "$corpus"
  scratch="$(mktemp -d)"
  echo "fuzzing $target for ${seconds}s"
  status=0
  "$build/fuzz/$target" -max_total_time="$seconds" -artifact_prefix="$build/$target-" \
    -print_final_stats=1 "$scratch" "$corpus" 2>"$build/$target.log" || status=$?
  tail -n 12 "$build/$target.log"
  rm -rf "$scratch"
  [ "$status" -eq 0 ] || { echo "$target failed; see $build/$target.log"; exit 1; }
done
