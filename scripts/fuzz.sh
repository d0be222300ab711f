#!/usr/bin/env bash
# Builds the libFuzzer targets (clang) and fuzzes each one in turn for a given time.
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]     (default: 60 seconds, every target)
# New inputs go to build-fuzz/fuzz/work/NAME/new; a crash, leak or undefined behaviour stops
# that target and leaves its input in build-fuzz/fuzz/work/NAME/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DVANTOREL_FUZZ=ON
cmake --build build-fuzz

if [ "$#" -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < build-fuzz/fuzz/targets.txt
fi

failed=()
for name in "${targets[@]}"; do
  work=build-fuzz/fuzz/work/$name
  mkdir -p "$work/new" "$work/artifacts"
  echo "== $name: ${seconds}s"
  if ! "build-fuzz/fuzz/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$work/artifacts/" "$work/new" "fuzz/corpus/$name"; then
    failed+=("$name")
  fi
done

if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzz.sh: failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz.sh: every target ran ${seconds}s without a finding"
