#!/usr/bin/env bash
# Release build of the benchmark programs; runs each and prints its figures.
#   scripts/bench.sh [filter]   only programs whose name contains filter
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DZORVANE_BUILD_TESTS=OFF -DZORVANE_BUILD_BENCH=ON -DZORVANE_BUILD_CLIENT=ON
cmake --build "$build" -j "$(nproc)"

# The development server's per-message log would be charged to the library.
export YUB_DEVSERVER_LOG="${YUB_DEVSERVER_LOG:-quiet}"

filter="${1:-}"
shopt -s nullglob
for prog in "$build"/bin/bench_*; do
  [[ -n "$filter" && "$(basename "$prog")" != *"$filter"* ]] && continue
  echo "== $(basename "$prog")"
  "$prog" --benchmark_counters_tabular=true
done
