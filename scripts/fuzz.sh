#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each
# fuzz/fuzz_<name>.cpp for SECONDS (default 60), all at once, seeded from
# fuzz/corpus/<name>/. New inputs go to build-fuzz/corpus/<name>/; a crash
# is left in build-fuzz/artifacts/<name>/ and ends the script non-zero:
# copy it into fuzz/regressions/<name>/ once mended.
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
build="${DW_FUZZ_BUILD_DIR:-$here/build-fuzz}"
cxx="${DW_FUZZ_CXX:-clang++-14}"
cc="${DW_FUZZ_CC:-clang-14}"

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_CXX_COMPILER="$cxx" -DDW_FUZZ=ON -DDW_BUILD_TESTS=OFF -DDW_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

cd "$build"  # the targets read res/ from here
# Each target is one thread: they run side by side, one a core.
run_target() {
  local source="$1" target name maxlen seeds=()
  target="$(basename "$source" .cpp)"
  name="${target#fuzz_}"
  mkdir -p "corpus/$name" "artifacts/$name"
  # Recordings are read a chunk at a time, so their fuzzers get files of
  # many chunks; the game's scripts stop at a few thousand passes anyway.
  maxlen=512
  { [ "$name" = replay ] || [ "$name" = submission ] || [ "$name" = board_request ]; } && maxlen=1048576
  [ -d "$here/fuzz/corpus/$name" ] && seeds+=("$here/fuzz/corpus/$name")
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "./fuzz/$target" -max_total_time="$seconds" \
    -print_final_stats=1 -max_len="$maxlen" -timeout=30 -rss_limit_mb=2048 -artifact_prefix="artifacts/$name/" \
    "corpus/$name" "${seeds[@]}" 2>"$target.log"
}
pids=()
sources=("$here"/fuzz/fuzz_*.cpp)
for source in "${sources[@]}"; do
  echo "== $(basename "$source" .cpp) for ${seconds}s"
  run_target "$source" &
  pids+=($!)
done
status=0
for i in "${!sources[@]}"; do
  target="$(basename "${sources[i]}" .cpp)"
  if ! wait "${pids[i]}"; then
    status=1
    tail -n 40 "$target.log"
    echo "$target found a crash: see $build/artifacts/${target#fuzz_}/"
  fi
  grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb|^#[0-9]+ *DONE" "$target.log" || true
done
exit "$status"
