#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour
# sanitizers on) in build-fuzz/ and runs each for the given number of seconds
# (default 15; give 3600 or more for a long run). Each target keeps its corpus
# in build-fuzz/corpus/NAME, so later runs go on where earlier ones stopped,
# and starts from the seeds in fuzz/corpus/NAME when there are any. A crash
# is kept as build-fuzz/NAME-crash-*.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-15}
shift || true
scripts/deps.sh fuzz

scripts/configure.sh build-fuzz -DZYMRO_FUZZ=ON -DZYMRO_TESTS=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz --target fuzzers -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/*_fuzz.cc; do targets+=("$(basename "$f" .cc)"); done
fi
for target in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$target
  mkdir -p "$corpus"
  echo "fuzzing $target for $seconds s"
  seeds=()
  [ -d fuzz/corpus/"$target" ] && seeds=(fuzz/corpus/"$target")
  build-fuzz/"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=0 -artifact_prefix=build-fuzz/"$target"- \
    "$corpus" "${seeds[@]}" 2>build-fuzz/"$target".log ||
    { tail -n 40 build-fuzz/"$target".log; echo "$target found a failure"; exit 1; }
  grep -E "^Done [0-9]+ runs" build-fuzz/"$target".log || true
done
