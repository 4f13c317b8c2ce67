#!/usr/bin/env bash
# Release build of the benchmark programs; runs each and prints its figures.
#   scripts/bench.sh [filter]           only programs whose name contains filter
#   scripts/bench.sh --goals [filter]   only the goal cases (BM_Goal...), then
#                                       one table: road, goal, ratio, met,
#                                       the figures beside the ratio; a goal
#                                       case that could not measure, or whose
#                                       program ended before it, is missed
#   BENCH_JOBS=n                        build jobs (all cores by default)
set -euo pipefail
cd "$(dirname "$0")/.."
usage="usage: scripts/bench.sh [--goals] [filter] | --help"
# Help and arguments not understood answer before anything is installed or
# built.
case "$#:${1:-}:${2:-}" in
  1:-h: | 1:--help:) echo "$usage"; exit 0 ;;
  0:: | 1:--goals: | 2:--goals:[!-]* | 1:[!-]*:) ;;
  *) echo "bench: unknown arguments: $*" >&2; echo "$usage" >&2; exit 2 ;;
esac
bash scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DZORVANE_BUILD_TESTS=OFF -DZORVANE_BUILD_BENCH=ON -DZORVANE_BUILD_CLIENT=ON
cmake --build "$build" -j "${BENCH_JOBS:-$(nproc)}"

# The development server's per-message log would be charged to the library.
export YUB_DEVSERVER_LOG="${YUB_DEVSERVER_LOG:-quiet}"

goals=0
if [[ "${1:-}" == "--goals" ]]; then
  goals=1
  shift
fi
filter="${1:-}"
results="$(mktemp -d)"
: >"$results/cases.txt"
trap 'rm -rf "$results"' EXIT
shopt -s nullglob
for prog in "$build"/bin/bench_*; do
  name="$(basename "$prog")"
  [[ -n "$filter" && "$name" != *"$filter"* ]] && continue
  if (( goals )); then
    cases="$("$prog" --benchmark_list_tests=true --benchmark_filter=Goal)"
    [[ -z "$cases" ]] && continue
    echo "$cases" >>"$results/cases.txt"
    echo "== $name"
    "$prog" --benchmark_filter=Goal --benchmark_counters_tabular=true \
      --benchmark_out="$results/$name.json" --benchmark_out_format=json || echo "$name failed ($?)"
  else
    echo "== $name"
    "$prog" --benchmark_counters_tabular=true
  fi
done
if (( goals )); then
  echo
  tables=("$results"/*.json)
  (( ${#tables[@]} )) || tables=(/dev/null)
  bash scripts/goal_table.sh --expect "$results/cases.txt" "${tables[@]}"
fi
